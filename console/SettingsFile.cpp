#include "console/SettingsFile.h"

#include "console/IniFile.h"

namespace qz {

namespace {

constexpr QStringView kDatabaseSection = u"MSSQL";
constexpr QStringView kWebSection = u"WebServis";

// A number of seconds, read as the profile functions read integers; a negative one counts as
// missing.
std::optional<int> ReadSeconds(const IniFile& ini, QStringView key) {
    const std::optional<QString> text = ini.value(kDatabaseSection, key);
    const std::optional<int> seconds = text ? ParseProfileInteger(*text) : std::nullopt;
    if (!seconds || *seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

StoredSettings ReadSettings(const QString& path) {
    const IniFile ini = IniFile::load(path).value_or(IniFile{});
    StoredSettings s;
    s.sunucu = ini.readString(kDatabaseSection, u"Sunucu", s.sunucu);
    s.kullanici = ini.readString(kDatabaseSection, u"Kullanici", s.kullanici);
    s.parola = ini.readString(kDatabaseSection, u"Parola", s.parola);
    s.firma = ini.readString(kDatabaseSection, u"Firma", s.firma);
    s.connectionTimeout = ReadSeconds(ini, u"ConnectionTimeout");
    s.commandTimeout = ReadSeconds(ini, u"CommandTimeout");
    s.unvan = ini.readString(kWebSection, u"Unvan", s.unvan);
    s.host = ini.readString(kWebSection, u"Host", s.host);
    s.port = ini.readString(kWebSection, u"Port", s.port);
    s.md5 = ini.readBool(kWebSection, u"MD5", s.md5);
    s.getip = ini.readBool(kWebSection, u"GETIP", s.getip);
    s.top = ini.readInteger(kWebSection, u"Top", s.top);
    s.left = ini.readInteger(kWebSection, u"Left", s.left);
    s.initMax = ini.readBool(kWebSection, u"InitMax", s.initMax);
    return s;
}

void WriteINI(const QString& path, const WebServiceSettings& values) {
    const QString shownName = QString::fromLatin1(kSettingsDisplayName);
    // A file that is there but cannot be read is left alone: writing it anew would lose the
    // [MSSQL] section and everything else the ERP keeps in it.
    std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) {
        throw IniWriteError(shownName);
    }
    // All eight keys reach the disk together or not at all.
    ini->writeString(kWebSection, u"Unvan", values.unvan);
    ini->writeInteger(kWebSection, u"Top", values.top);
    ini->writeInteger(kWebSection, u"Left", values.left);
    ini->writeString(kWebSection, u"Host", values.host);
    ini->writeString(kWebSection, u"Port", values.port);
    ini->writeBool(kWebSection, u"MD5", values.md5);
    ini->writeBool(kWebSection, u"GETIP", values.getip);
    ini->writeBool(kWebSection, u"InitMax", values.initMax);
    ini->save(path, shownName);
}

}  // namespace qz
