/*
 * Holds the settings in memory behind one mutex, so that threads can read them while another
 * thread replaces them. Each getter returns a copy taken under the lock, never a reference that
 * could outlive it. Two getters called in a row may straddle a setValues(); values() takes the
 * whole set under one lock and so gives a consistent picture.
 */
#include "console/StoredLiveSettings.h"

namespace qz {

StoredLiveSettings::StoredLiveSettings(const StoredSettings& values)
    : values_(values), md5_(values.md5) {}

QString StoredLiveSettings::title() const {
    std::lock_guard lock(mutex_);
    return values_.unvan;
}

QString StoredLiveSettings::host() const {
    std::lock_guard lock(mutex_);
    return values_.host;
}

void StoredLiveSettings::setHost(const QString& host) {
    std::lock_guard lock(mutex_);
    values_.host = host;
}

QString StoredLiveSettings::port() const {
    std::lock_guard lock(mutex_);
    return values_.port;
}

void StoredLiveSettings::setPort(const QString& port) {
    std::lock_guard lock(mutex_);
    values_.port = port;
}

bool StoredLiveSettings::useExternalAddress() const {
    std::lock_guard lock(mutex_);
    return values_.getip;
}

QString StoredLiveSettings::sqlServer() const {
    std::lock_guard lock(mutex_);
    return values_.sunucu;
}

QString StoredLiveSettings::databaseUser() const {
    std::lock_guard lock(mutex_);
    return values_.kullanici;
}

QString StoredLiveSettings::databasePassword() const {
    std::lock_guard lock(mutex_);
    return values_.parola;
}

QString StoredLiveSettings::companyCode() const {
    std::lock_guard lock(mutex_);
    return values_.firma;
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
    md5_ = values.md5;
}

// md5_ is held apart from values_, whose own md5 is only what the constructor or setValues() last
// put there. The copy therefore takes its flag from md5_, or a caller storing the result could
// write back an outdated one.
StoredSettings StoredLiveSettings::values() const {
    std::lock_guard lock(mutex_);
    StoredSettings copy = values_;
    copy.md5 = md5_.load();
    return copy;
}

}  // namespace qz
