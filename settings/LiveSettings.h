#pragma once

#include <QString>

#include <optional>

namespace qz {

// The live settings: the values the operator sees and may change at any time. Every reader takes
// the value at the moment of use; no other copy exists. Texts are used exactly as held.
//
// The text settings are read on the thread that owns the settings (the UI thread, or the headless
// main thread); md5() is also read from request threads and must be safe there.
class LiveSettings {
  public:
    virtual ~LiveSettings() = default;

    virtual QString title() const = 0;              // Edit6, key Unvan
    virtual QString host() const = 0;               // Edit3, key Host
    virtual void setHost(const QString& host) = 0;  // written by the external address lookup
    virtual QString port() const = 0;               // EditPort, key Port
    virtual bool useExternalAddress() const = 0;    // CheckBox2 "Dış IP Kullan", key GETIP
    virtual bool md5() const = 0;                   // CheckBox1 "MD5 Kullan", key MD5; any thread
    virtual QString server() const = 0;             // Edit1, key Sunucu
    virtual QString user() const = 0;               // Edit4, key Kullanici
    virtual QString password() const = 0;           // Edit2, key Parola
    virtual QString company() const = 0;            // Edit5, key Firma

    // Keys without a box, read from the file once at start: the database client's time-outs in
    // seconds (0: no limit), keys ConnectionTimeout and CommandTimeout. Nothing: the key is
    // missing, and the client's default holds.
    virtual std::optional<int> connectionTimeout() const { return std::nullopt; }
    virtual std::optional<int> commandTimeout() const { return std::nullopt; }
};

}  // namespace qz
