#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace qz::demo {

inline constexpr const char* kDemoPort = "8080";

enum class SettingsOutcome {
    Written,  // there was none: a new file
    PortSet,  // there was one: only its port changed
    Kept,     // there was one and no port was asked for: left as it is
};

// Velkor.INI in `folder` for the company database there. When there is none, writes one: the
// embedded engine on that folder (its absolute path), the company code and `port` (8080 when
// none is given), in Windows-1254 with CR LF as the ERP writes it (UTF-8 when the folder's path
// has characters Windows-1254 cannot hold). One that is there keeps everything but the port, which
// is set only when `port` is given. Fails with the settings file's "Unable to write to ..."
// message.
SettingsOutcome WriteDemoSettings(const std::filesystem::path& folder, const QString& company,
                                  const std::optional<QString>& port);

}  // namespace qz::demo
