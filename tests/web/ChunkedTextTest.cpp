#include "web/ChunkedText.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qz {
namespace {

// Random texts, Base64 data and cut-backs of every size, across many chunk boundaries, against a
// model that keeps the same pieces in a list and joins them with Qt's Base64. The last rounds grow
// beyond 16 MiB, where the pieces are of another kind and go back while the text is joined.
TEST(ChunkedTextTest, MatchesAModelThroughAppendsAndCuts) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string pool(4 << 20, '\0');
    for (char& b : pool) {
        b = static_cast<char>(byte(random));
    }
    for (int round = 0; round < 10; ++round) {
        const bool large = round >= 8;
        ChunkedText text;
        // (held bytes, as Base64) in order; positions count held bytes.
        std::vector<std::pair<std::string, bool>> model;
        std::size_t held = 0;
        std::size_t most = 0;
        for (int step = 0; step < 200; ++step) {
            // Large rounds cut back less often, so that they keep growing.
            int what = std::uniform_int_distribution<int>(0, 9)(random);
            if (large && what == 8 && std::uniform_int_distribution<int>(0, 3)(random) != 0) {
                what = 5;
            }
            // Mostly small pieces, now and then one larger than the largest chunk; large rounds
            // take larger ones.
            const std::size_t length =
                what == 9
                    ? 1024 * 1024 + std::uniform_int_distribution<std::size_t>(0, 9000)(random)
                    : std::uniform_int_distribution<std::size_t>(0, large ? 400000 : 70000)(random);
            // Bytes from a random place of the pool.
            const std::size_t size = what < 3 ? 1 : length;
            const std::size_t from =
                std::uniform_int_distribution<std::size_t>(0, pool.size() - size)(random);
            std::string piece = pool.substr(from, size);
            if (what < 2) {
                text.append(piece[0]);
                model.emplace_back(piece, false);
            } else if (what < 5) {
                text.append(piece);
                model.emplace_back(piece, false);
            } else if (what < 8 || what == 9) {
                text.appendBase64(piece);
                model.emplace_back(piece, true);
            } else {
                const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, held)(random);
                text.truncate(cut);
                std::size_t kept = 0;
                std::vector<std::pair<std::string, bool>> shorter;
                for (auto& [bytes, base64] : model) {
                    if (kept >= cut) {
                        break;
                    }
                    bytes.resize(std::min(bytes.size(), cut - kept));
                    kept += bytes.size();
                    shorter.emplace_back(std::move(bytes), base64);
                }
                model = std::move(shorter);
                held = cut;
                ASSERT_EQ(text.size(), held);
                continue;
            }
            held += piece.size();
            most = std::max(most, held);
            ASSERT_EQ(text.size(), held) << "round " << round << " step " << step;
        }
        if (large) {
            EXPECT_GT(most, std::size_t{20} << 20) << "round " << round;
        }
        std::string expected;
        for (const auto& [bytes, base64] : model) {
            expected += base64 ? QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                     .toBase64()
                                     .toStdString()
                               : bytes;
        }
        const std::string joined = text.take();
        ASSERT_EQ(joined.size(), expected.size()) << "round " << round;
        EXPECT_TRUE(joined == expected) << "round " << round;
        EXPECT_EQ(text.size(), 0u);
        EXPECT_EQ(text.take(), "");
    }
}

}  // namespace
}  // namespace qz
