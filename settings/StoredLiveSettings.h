#pragma once

#include "settings/LiveSettings.h"
#include "settings/SettingsFile.h"

#include <atomic>
#include <mutex>

namespace qz {

// Live settings without a window: the values read from the settings file, held in memory. The
// headless service uses them; tests use them as a stand-in for the window's boxes.
class StoredLiveSettings : public LiveSettings {
  public:
    explicit StoredLiveSettings(const StoredSettings& values = StoredSettings());

    QString title() const override;
    QString host() const override;
    void setHost(const QString& host) override;
    QString port() const override;
    bool useExternalAddress() const override;
    bool md5() const override { return md5_.load(); }
    QString server() const override;
    QString user() const override;
    QString password() const override;
    QString company() const override;
    std::optional<int> connectionTimeout() const override;
    std::optional<int> commandTimeout() const override;

    void setMd5(bool on) { md5_ = on; }
    void setPort(const QString& port);
    void setValues(const StoredSettings& values);
    // Every value as it stands now.
    StoredSettings values() const;

  private:
    mutable std::mutex mutex_;
    StoredSettings values_;
    std::atomic<bool> md5_;
};

}  // namespace qz
