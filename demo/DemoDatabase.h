#pragma once

#include <filesystem>

namespace qz::demo {

enum class Scale {
    Demo,   // about 200 stock cards with pictures, 100 customer accounts: to try the service
    Bench,  // 50,000 cards (5,000 with 20 KiB pictures), 500,000 movement lines, 20,000
            // accounts with 200,000 transactions: to measure it
};

struct DemoCounts {
    int cards = 0;
    int pictures = 0;
    int movements = 0;
    int accounts = 0;
    int transactions = 0;
    int representatives = 0;
};

// Writes a company database with the ERP's tables StokKart, StokKal, CariKart, CariIslem and
// Plasiyerler to `file`, replacing it only once it is complete (a temporary file beside it is
// renamed). The same scale gives the same rows every time. Returns what it wrote.
DemoCounts WriteDemoDatabase(const std::filesystem::path& file, Scale scale);

}  // namespace qz::demo
