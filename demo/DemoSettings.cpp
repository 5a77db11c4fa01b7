/*
 * Prepares the settings file that lets the service open the demo company. An existing file is
 * loaded and rewritten only when a port is given, so its other entries survive; otherwise a fresh
 * one is built in memory and saved. Both routes share the section name for the port and finish
 * with the same save.
 */
#include "demo/DemoSettings.h"

#include "base/Windows1254.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/TextCodec.h"

namespace qz::demo {

namespace {

constexpr QStringView kWebSection = u"WebServis";

QString PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

IniFile NewSettings(const std::filesystem::path& folder, const QString& company,
                    const QString& port) {
    QString server = PathText(std::filesystem::absolute(folder).lexically_normal());
    // A normalised folder can keep its last separator: "/srv/demo/." becomes "/srv/demo/", then
    // "/srv/demo". The size check leaves a lone "/" standing for the root.
    while (server.size() > 1 && (server.endsWith(u'/') || server.endsWith(u'\\'))) {
        server.chop(1);
    }
    server.prepend(QStringLiteral("sqlite:"));
    // A path that Windows-1254 cannot carry would come back with "?" in it.
    const bool fitsCodePage = DecodeWindows1254(EncodeWindows1254(server)) == server;
    IniFile ini = fitsCodePage ? IniFile() : IniFile::fromBytes(QByteArray(kUtf8Bom));
    ini.writeString(u"MSSQL", u"Sunucu", server);
    ini.writeString(u"MSSQL", u"Kullanici", QString());
    ini.writeString(u"MSSQL", u"Parola", QString());
    ini.writeString(u"MSSQL", u"Firma", company);
    ini.writeString(kWebSection, u"Unvan", QStringLiteral("demo"));
    ini.writeString(kWebSection, u"Host", QStringLiteral("http://localhost"));
    ini.writeString(kWebSection, u"Port", port);
    return ini;
}

}  // namespace

SettingsOutcome WriteDemoSettings(const std::filesystem::path& folder, const QString& company,
                                  const std::optional<QString>& port) {
    const std::filesystem::path file = folder / kSettingsFileName;
    const QString path = PathText(file);
    // symlink_status looks at the link itself, so even a link whose target is gone counts as an
    // existing file and is not taken for a missing one.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file))) {
        NewSettings(folder, company, port.value_or(QString::fromLatin1(kDemoPort)))
            .save(path, path);
        return SettingsOutcome::Written;
    }
    if (!port) {
        return SettingsOutcome::Kept;
    }
    std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) {
        throw IniWriteError(path);  // there, but not readable: never replaced
    }
    ini->writeString(kWebSection, u"Port", *port);
    ini->save(path, path);
    return SettingsOutcome::PortSet;
}

}  // namespace qz::demo
