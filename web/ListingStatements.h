#pragma once

#include <string_view>

namespace qz {

// The statements of the three listings: plain SQL that runs unchanged on SQL Server, PostgreSQL
// and SQLite, each with one bound text. The listing benchmark runs the same texts.

// Cards whose code or description matches the pattern, with the stock worked out from the
// movement lines (NULL without any) and the picture's bytes; Base64 is made here, not by the
// server, so the one statement runs on every engine. A card without description comes first,
// as SQL Server sorts NULL; PostgreSQL would put it last.
inline constexpr std::string_view kStockStatement =
    "SELECT K.Kod, K.Aciklama, K.Fiyat1, K.Birim, K.Kdv, K.Resim, "
    "(SELECT SUM(COALESCE(L.Giren, 0)) - SUM(COALESCE(L.Cikan, 0)) FROM StokKal L "
    "WHERE L.Skodu = K.Kod) AS Mik "
    "FROM StokKart K WHERE K.Kod LIKE :pattern OR K.Aciklama LIKE :pattern "
    "ORDER BY CASE WHEN K.Aciklama IS NULL THEN 0 ELSE 1 END, K.Aciklama";

// Accounts whose title matches, with the balance worked out from the transactions (NULL
// without any). The account card's own stored balance is never read.
inline constexpr std::string_view kCustomerStatement =
    "SELECT C.Kod, C.Unvan, C.Gsm, "
    "(SELECT SUM(COALESCE(I.Borc, 0)) - SUM(COALESCE(I.Alacak, 0)) FROM CariIslem I "
    "WHERE I.CariKod = C.Kod) AS Bakiye "
    "FROM CariKart C WHERE C.Unvan LIKE :pattern ORDER BY C.Unvan";

// The parameter of both: the LIKE pattern of the search term (ContainsPattern).
inline constexpr std::string_view kPatternParameter = "pattern";

// An equality test, not a pattern: "%" and "_" in the code stand for themselves.
inline constexpr std::string_view kRepresentativeStatement =
    "SELECT Id, Kod, Parola FROM Plasiyerler WHERE Kod = :kod ORDER BY Id";
inline constexpr std::string_view kCodeParameter = "kod";

}  // namespace qz
