#pragma once

#include <QString>

#include <optional>

namespace qz {

// The settings file the ERP's programs share: ".\Velkor.INI" in the working directory.
inline constexpr const char* kSettingsFileName = "Velkor.INI";
// How messages name the file, whatever the platform.
inline constexpr const char* kSettingsDisplayName = ".\\Velkor.INI";
inline constexpr const char* kDefaultHost = "http://192.168.1.10";

// What the service reads from the file (defaults when a key, its section or the file is missing).
struct StoredSettings {
    // [MSSQL], read only
    QString sunucu = QStringLiteral("localhost");
    QString kullanici = QStringLiteral("sa");
    QString parola;
    QString firma = QStringLiteral("ADMIN");
    // Optional, never written: the database client's time-outs in seconds, 0 for no limit.
    // Nothing when the key is missing or holds no number of at least 0.
    std::optional<int> connectionTimeout;
    std::optional<int> commandTimeout;
    // [WebServis]
    QString unvan = QStringLiteral("unvan");
    QString host = QString::fromLatin1(kDefaultHost);
    QString port = QStringLiteral("8080");
    bool md5 = false;
    bool getip = false;
    // Window position keys: never used to place the window; read only so that the headless
    // service can write back what the file has (0 when absent or not a number).
    int top = 0;
    int left = 0;
    bool initMax = false;
};

// The eight [WebServis] keys, in the order they are written.
struct WebServiceSettings {
    QString unvan;
    int top = 0;
    int left = 0;
    QString host;
    QString port;
    bool md5 = false;
    bool getip = false;
    bool initMax = false;
};

// Reads the file at `path`. A missing or unreadable file gives the defaults, without a message.
StoredSettings ReadSettings(const QString& path);

// Writes the eight [WebServis] keys, leaving every other line of the file as it was. The keys reach
// the disk together or not at all: a failed write leaves the old file whole. Fails with
// "Unable to write to .\Velkor.INI" (class EIniFileException), whatever `path` is; also when the
// file is there but cannot be read, rather than replace what the ERP keeps in it.
void WriteINI(const QString& path, const WebServiceSettings& values);

}  // namespace qz
