#pragma once

#include <QString>

#include <optional>

namespace qz {

// The settings file the ERP's programs share: ".\Velkor.INI" in the working directory.
inline constexpr const char* kSettingsFileName = "Velkor.INI";
// How messages name the file, whatever the platform.
inline constexpr const char* kSettingsDisplayName = ".\\Velkor.INI";
inline constexpr const char* kDefaultHost = "http://192.168.1.10";

// The eight [WebServis] keys, in the order they are written. The defaults are what a missing
// key reads as.
struct WebServiceSettings {
    QString title = QStringLiteral("unvan");           // Unvan
    int top = 0;                                       // Top: never used to place the window
    int left = 0;                                      // Left: likewise
    QString host = QString::fromLatin1(kDefaultHost);  // Host
    QString port = QStringLiteral("8080");             // Port: text until Start reads it
    bool md5 = false;                                  // MD5
    bool useExternalAddress = false;                   // GETIP
    bool maximised = false;                            // InitMax
};

// What the service reads from the file (defaults when a key, its section or the file is missing).
// The names are those of the live settings and of the database connection's settings.
struct StoredSettings {
    // [MSSQL], read only
    QString server = QStringLiteral("localhost");  // Sunucu
    QString user = QStringLiteral("sa");           // Kullanici
    QString password;                              // Parola
    QString company = QStringLiteral("ADMIN");     // Firma
    // Optional, never written: the database client's time-outs in seconds, 0 for no limit.
    // Nothing when the key is missing or holds no number of at least 0.
    std::optional<int> connectionTimeout;  // ConnectionTimeout
    std::optional<int> commandTimeout;     // CommandTimeout
    // [WebServis]; the headless service writes the window position keys back as the file has
    // them (0 when absent or not a number).
    WebServiceSettings web;
};

// Reads the file at `path`. A missing or unreadable file gives the defaults, without a message.
StoredSettings ReadSettings(const QString& path);

// Writes the eight [WebServis] keys, leaving every other line of the file as it was. The keys reach
// the disk together or not at all: a failed write leaves the old file whole. Fails with
// "Unable to write to .\Velkor.INI" (class EIniFileException), whatever `path` is; also when the
// file is there but cannot be read, rather than replace what the ERP keeps in it.
void WriteINI(const QString& path, const WebServiceSettings& values);

}  // namespace qz
