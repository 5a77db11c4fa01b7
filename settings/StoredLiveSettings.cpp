/*
 * Keeps one in-memory set of settings that several threads can read and change. The constructor or
 * setValues fills it whole, the getters hand out copies of single values, and values() assembles a
 * full snapshot. Strings and time-outs are guarded by one mutex, while the md5 flag lives in an
 * atomic of its own, so md5() and setMd5() take no lock.
 */
#include "settings/StoredLiveSettings.h"

namespace qz {

StoredLiveSettings::StoredLiveSettings(const StoredSettings& values)
    : values_(values), md5_(values.web.md5) {}

QString StoredLiveSettings::title() const {
    std::lock_guard lock(mutex_);
    return values_.web.title;
}

QString StoredLiveSettings::host() const {
    std::lock_guard lock(mutex_);
    return values_.web.host;
}

void StoredLiveSettings::setHost(const QString& host) {
    std::lock_guard lock(mutex_);
    values_.web.host = host;
}

QString StoredLiveSettings::port() const {
    std::lock_guard lock(mutex_);
    return values_.web.port;
}

void StoredLiveSettings::setPort(const QString& port) {
    std::lock_guard lock(mutex_);
    values_.web.port = port;
}

bool StoredLiveSettings::useExternalAddress() const {
    std::lock_guard lock(mutex_);
    return values_.web.useExternalAddress;
}

QString StoredLiveSettings::server() const {
    std::lock_guard lock(mutex_);
    return values_.server;
}

QString StoredLiveSettings::user() const {
    std::lock_guard lock(mutex_);
    return values_.user;
}

QString StoredLiveSettings::password() const {
    std::lock_guard lock(mutex_);
    return values_.password;
}

QString StoredLiveSettings::company() const {
    std::lock_guard lock(mutex_);
    return values_.company;
}

std::optional<int> StoredLiveSettings::connectionTimeout() const {
    std::lock_guard lock(mutex_);
    return values_.connectionTimeout;
}

std::optional<int> StoredLiveSettings::commandTimeout() const {
    std::lock_guard lock(mutex_);
    return values_.commandTimeout;
}

void StoredLiveSettings::setValues(const StoredSettings& values) {
    std::lock_guard lock(mutex_);
    values_ = values;
    // The flag is kept twice; without this store md5() would go on answering with the old one.
    md5_ = values.web.md5;
}

StoredSettings StoredLiveSettings::values() const {
    std::lock_guard lock(mutex_);
    StoredSettings copy = values_;
    // setMd5 changes only the atomic, so after setMd5(true) values_ may still hold false; the copy
    // takes the live flag.
    copy.web.md5 = md5_.load();
    return copy;
}

}  // namespace qz
