// SPDX-License-Identifier: Apache-2.0
// storvanectl watch --commands: the time to cut one very long line from the input, which
// arrives in pieces of 4 KiB, for two lengths; linear time makes the longer one take four
// times as long, not sixteen.
#include "bench/BenchSupport.h"
#include "refhost/storvanectl/CCommandInput.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Milliseconds to read a line of `bytes` bytes and its newline, 4 KiB at a time.
double readOneLine(size_t bytes) {
    const std::string piece(4096, 'x');
    CCommandInput input;
    std::string line;
    const long long start = nowNanoseconds();
    for (size_t fed = 0; fed < bytes; fed += piece.size()) {
        input.add(piece.data(), piece.size());
        benchmark::DoNotOptimize(input.nextLine(line));
    }
    input.add("\n", 1);
    benchmark::DoNotOptimize(input.nextLine(line));
    return static_cast<double>(nowNanoseconds() - start) / 1e6;
}

void BM_CommandInputLongLine(benchmark::State& state) {
    double shorter = 0;
    double longer = 0;
    for (auto _ : state) {
        shorter = readOneLine(16u << 20);
        longer = readOneLine(64u << 20);
        state.SetIterationTime((shorter + longer) / 1e3);
    }
    addRow(70, "`watch --commands`: one line of 16 MiB / 64 MiB read in 4 KiB pieces, and the ratio",
           "ratio ≈ 4× (linear)",
           formatMs(shorter) + " / " + formatMs(longer) + " (" + formatRatio(longer / shorter) + ")");
}
BENCHMARK(BM_CommandInputLongLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
