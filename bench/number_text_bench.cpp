// Cost of one number text, as the listings make one or two per row.
#include "base/DecimalSeparator.h"
#include "base/NumberText.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times the number-to-text functions on one value per iteration. The floating-point benchmarks
// share RunTexts, which sets a comma as decimal separator and cycles through a fixed list mixing
// plain, tiny, huge, negative and rounding-prone values; the integer benchmark counts upwards
// instead.
const std::vector<double>& Values() {
    static const std::vector<double> values = {1234.5, 0.0,  3.14159, 12.3456, 1.005,
                                               -0.004, 0.3,  1E-5,    1E20,    99.995,
                                               7.5,    1E15, -2.5,    0.0001,  123456.789};
    return values;
}

template <typename Format>
void RunTexts(benchmark::State& state, Format format) {
    // Set before the loop, so the timing leaves it out.
    qz::SetDecimalSeparator(",");
    const std::vector<double>& values = Values();
    std::size_t i = 0;
    for (auto _ : state) {
        auto text = format(values[i]);
        benchmark::DoNotOptimize(text.data());
        // Wraps by comparison, which keeps a division out of the timed loop: with fifteen values,
        // index 14 is followed by 0.
        i = i + 1 == values.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GeneralNumberText(benchmark::State& state) {
    RunTexts(state, [](double v) { return qz::GeneralNumberText(v); });
}
BENCHMARK(BM_GeneralNumberText);

void BM_MaskNumberTextTwoDecimals(benchmark::State& state) {
    RunTexts(state, [](double v) { return qz::MaskNumberText(qz::NumberMask::TwoDecimals, v); });
}
BENCHMARK(BM_MaskNumberTextTwoDecimals);

void BM_MaskNumberTextUpToThreeDecimals(benchmark::State& state) {
    RunTexts(state,
             [](double v) { return qz::MaskNumberText(qz::NumberMask::UpToThreeDecimals, v); });
}
BENCHMARK(BM_MaskNumberTextUpToThreeDecimals);

void BM_IntegerText(benchmark::State& state) {
    // Starting below zero makes the first thousand values negative.
    std::int32_t v = -1000;
    for (auto _ : state) {
        auto text = qz::IntegerText(v++);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_IntegerText);

}  // namespace

BENCHMARK_MAIN();
