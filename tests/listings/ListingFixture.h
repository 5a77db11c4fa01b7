#pragma once

#include "support/EnginePeer.h"

#include "settings/SettingsFile.h"

#include <optional>
#include <string>

namespace qz::test {

// The company databases of the listing cases, the same rows on every engine.
inline constexpr const char* kCompany = "LISTE";  // the rows the cases expect
// A stock card table without the column Birim: the listing statement cannot run.
inline constexpr const char* kMissingColumnCompany = "EKSIK";
// Stock cards whose third row, in description order, has a Kdv that is no number.
inline constexpr const char* kBadNumberCompany = "HATALI";

// The picture of KALEM02, and its Base64 text written out by hand.
std::string SmallPicture();
inline constexpr const char* kSmallPictureBase64 = "AP8Q";

// The settings (Sunucu, Kullanici, Parola, Firma) that point the service at `company` on `peer`.
// The peer's databases are written once per process. nullopt with `why` filled when the peer's
// server is missing.
std::optional<StoredSettings> ListingSettings(Peer peer, const char* company, std::string& why);

// The settings of a server peer (PostgreSQL, T-SQL) for the company kCompany, but on another
// `port` (one where nothing listens, or one that never answers).
std::optional<StoredSettings> ListingSettingsOnPort(Peer peer, int port, std::string& why);

}  // namespace qz::test
