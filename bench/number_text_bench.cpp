// Cost of the number texts on the graph's hot path: every cursor move writes several
// readings, and the waveform's 512 points are scaled through these conversions.
#include <benchmark/benchmark.h>

#include "console/number_text.h"
#include "display/numeric_text.h"

namespace {

void formatDoubleText(benchmark::State& state) {
  double x = 0.01171874982118607;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dq::formatDouble(x));
    x += 1e-9;
  }
}
BENCHMARK(formatDoubleText);

void formatSingleText(benchmark::State& state) {
  float x = 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dq::formatSingle(x));
    x += 1e-6f;
  }
}
BENCHMARK(formatSingleText);

void parseNumberText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dq::parseNumber(" 1.234567890123456D-03"));
}
BENCHMARK(parseNumberText);

void readingAfterStepRounding(benchmark::State& state) {
  double x = 1.59688;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dq::formatReading(dq::roundToStep(x, 0.001)));
    x += 1e-7;
  }
}
BENCHMARK(readingAfterStepRounding);

}  // namespace

BENCHMARK_MAIN();
