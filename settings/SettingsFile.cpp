#include "settings/SettingsFile.h"

#include "base/StrToInt.h"
#include "settings/IniFile.h"

namespace qz {

namespace {

constexpr QStringView kDatabaseSection = u"MSSQL";
constexpr QStringView kWebSection = u"WebServis";

// A number of seconds, read as the profile functions read integers; a negative one counts as
// missing.
std::optional<int> ReadSeconds(const IniFile& ini, QStringView key) {
    const std::optional<QString> text = ini.value(kDatabaseSection, key);
    const std::optional<int> seconds =
        text ? TryStrToInt(*text, IntegerSyntax::SettingsFile) : std::nullopt;
    if (!seconds || *seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

StoredSettings ReadSettings(const QString& path) {
    const IniFile ini = IniFile::load(path).value_or(IniFile{});
    StoredSettings s;
    s.server = ini.readString(kDatabaseSection, u"Sunucu", s.server);
    s.user = ini.readString(kDatabaseSection, u"Kullanici", s.user);
    s.password = ini.readString(kDatabaseSection, u"Parola", s.password);
    s.company = ini.readString(kDatabaseSection, u"Firma", s.company);
    s.connectionTimeout = ReadSeconds(ini, u"ConnectionTimeout");
    s.commandTimeout = ReadSeconds(ini, u"CommandTimeout");
    WebServiceSettings& w = s.web;
    w.title = ini.readString(kWebSection, u"Unvan", w.title);
    w.host = ini.readString(kWebSection, u"Host", w.host);
    w.port = ini.readString(kWebSection, u"Port", w.port);
    w.md5 = ini.readBool(kWebSection, u"MD5", w.md5);
    w.useExternalAddress = ini.readBool(kWebSection, u"GETIP", w.useExternalAddress);
    w.top = ini.readInteger(kWebSection, u"Top", w.top);
    w.left = ini.readInteger(kWebSection, u"Left", w.left);
    w.maximised = ini.readBool(kWebSection, u"InitMax", w.maximised);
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
    ini->writeString(kWebSection, u"Unvan", values.title);
    ini->writeInteger(kWebSection, u"Top", values.top);
    ini->writeInteger(kWebSection, u"Left", values.left);
    ini->writeString(kWebSection, u"Host", values.host);
    ini->writeString(kWebSection, u"Port", values.port);
    ini->writeBool(kWebSection, u"MD5", values.md5);
    ini->writeBool(kWebSection, u"GETIP", values.useExternalAddress);
    ini->writeBool(kWebSection, u"InitMax", values.maximised);
    ini->save(path, shownName);
}

}  // namespace qz
