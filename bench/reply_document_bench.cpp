// Writing a large stock listing: 10,000 rows of seven pairs, 1,000 of them with a picture of
// 20 KiB raw bytes written as Base64. Measured against a plain memcpy of the same number of output
// bytes; the ratio is printed at the end.
#include "web/ReplyDocument.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes one fixed in-memory listing through qz::ReplyDocument and times that against a memcpy of
// equally many bytes. The listing and the output size are built on first use and then shared, so
// both benchmarks work on the same byte count. The reporter picks each throughput out of the
// finished runs and prints their ratio once the table is complete.
constexpr std::size_t kRows = 10000;
constexpr std::size_t kPictureEvery = 10;
constexpr std::size_t kPictureBytes = 20 * 1024;
// The 1,000 picture rows reuse these 50 pictures 20 times each, so the source holds about 1 MB of
// raw pictures instead of 20 MB.
constexpr std::size_t kDistinctPictures = 50;

struct Listing {
    std::vector<std::string> codes;
    std::vector<std::string> descriptions;
    std::vector<std::string> pictures;
};

const Listing& TheListing() {
    static const Listing listing = [] {
        Listing l;
        // The fixed seed gives the same pictures on each run of the same build.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> byte(0, 255);
        for (std::size_t i = 0; i < kDistinctPictures; ++i) {
            std::string picture(kPictureBytes, '\0');
            for (char& b : picture) {
                b = static_cast<char>(byte(random));
            }
            l.pictures.push_back(std::move(picture));
        }
        for (std::size_t i = 0; i < kRows; ++i) {
            l.codes.push_back("STK" + std::to_string(100000 + i));
            // The literal is broken after \x87 because a hex escape takes every hex digit that
            // follows, and the "a" of "ay" would become part of it.
            l.descriptions.push_back(
                "\xC3\x87"
                "ay barda\xC4\x9F\xC4\xB1 6'l\xC4\xB1 cam \"ince belli\" no " +
                std::to_string(i));
        }
        return l;
    }();
    return listing;
}

std::string WriteListing() {
    const Listing& l = TheListing();
    qz::ReplyDocument doc("StokKart");
    for (std::size_t i = 0; i < kRows; ++i) {
        doc.beginRow();
        doc.addPair("Kod", l.codes[i]);
        doc.addPair("Aciklama", l.descriptions[i]);
        doc.addPair("Fiyat1", "1234,50");
        doc.addPair("Miktar", "7,5");
        doc.addPair("Birim", "ADET");
        doc.addPair("Kdv", "18");
        if (i % kPictureEvery == 0) {
            // Row 510 is picture row 51 and takes picture 51 % 50 = 1.
            doc.addBase64Pair("Resim", l.pictures[(i / kPictureEvery) % kDistinctPictures]);
        } else {
            doc.addPair("Resim", "");
        }
        doc.endRow();
    }
    return doc.finish();
}

std::size_t OutputSize() {
    static const std::size_t size = WriteListing().size();
    return size;
}

void BM_WriteReplyDocument(benchmark::State& state) {
    // Builds the listing up front; otherwise the first timed iteration would pay for it.
    TheListing();
    for (auto _ : state) {
        std::string text = WriteListing();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(OutputSize()));
}
BENCHMARK(BM_WriteReplyDocument)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    const std::size_t size = OutputSize();
    std::vector<char> source(size, 'x');
    std::vector<char> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        // Makes the copied bytes count as used; without it the compiler could drop the memcpy, as
        // target is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// Remembers the throughput of both runs (the median when repeated) to print the ratio after the
// table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            // A single run counts as it is; with repetitions, only the median does, and the
            // separate runs, mean and deviation are passed over.
            const bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                                  : run.repetitions <= 1;
            if (found == run.counters.end() || !wanted) {
                continue;
            }
            const std::string name = run.benchmark_name();
            // Compared by prefix because the full name can carry a suffix such as "_median".
            if (name.rfind("BM_WriteReplyDocument", 0) == 0) {
                writer_ = found->second.value;
            } else if (name.rfind("BM_MemcpySameBytes", 0) == 0) {
                memcpy_ = found->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // A figure stays 0 when a filter leaves its benchmark out; then no ratio is printed and
        // nothing is divided by zero.
        if (writer_ > 0 && memcpy_ > 0) {
            std::printf("document: %zu bytes; writer %.0f MB/s, memcpy %.0f MB/s, ratio %.3f\n",
                        OutputSize(), writer_ / 1e6, memcpy_ / 1e6, writer_ / memcpy_);
        }
    }

  private:
    double writer_ = 0;
    double memcpy_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
