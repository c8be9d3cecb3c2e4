/*
 * Turns a signal description and the scale settings into records of sample counts with repeatable
 * noise. recordRandom derives a random stream from the seed, acquisition number and record number;
 * recordPositions draws from it while placing the points on the screen, and atcRecord and
 * averagedRecord round and clamp the positions. Points share one stream in order, so an added or
 * removed draw changes the noise of the points after it.
 */
#include "sim/sim_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dq {
namespace {

// With the centre at 256, four divisions of 64 counts reach from the centre down to 0.
constexpr double kCountsPerDivision = 64.0;
constexpr double kPointsPerDivision = 51.2;
constexpr double kScreenCentre = 256.0;

double fraction(double x) {
  return x - std::floor(x);
}

std::int16_t clampRound(double value, int high) {
  // Positive infinity becomes the upper limit; negative infinity and NaN become 0.
  if (!std::isfinite(value)) return value > 0 ? static_cast<std::int16_t>(high) : 0;
  const double r = std::nearbyint(value);
  return static_cast<std::int16_t>(std::clamp(r, 0.0, static_cast<double>(high)));
}

double signalMean(const SignalSpec& signal) {
  // The generated shapes swing evenly about their offset, so only file samples need averaging.
  if (signal.shape != SignalShape::file) return signal.offset;
  double sum = 0.0;
  for (double v : signal.samples) sum += v;
  return signal.samples.empty() ? 0.0 : sum / static_cast<double>(signal.samples.size());
}

}  // namespace

std::uint64_t nextRandom(SimRandom& random) {
  std::uint64_t z = (random.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double uniformRandom(SimRandom& random) {
  // The top 53 bits fill a double's precision exactly, so the result lies in 0 to 1 and never
  // reaches 1.
  return static_cast<double>(nextRandom(random) >> 11) * 0x1.0p-53;
}

// Uses exactly two draws per call and keeps no second value, so the stream alone holds all the
// state.
double gaussianRandom(SimRandom& random) {
  // Box-Muller; 1 - u keeps the logarithm's argument above 0.
  const double u = 1.0 - uniformRandom(random);
  const double v = uniformRandom(random);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

// The same three numbers give the same stream again. Mixing between the steps keeps neighbouring
// acquisitions and records from starting in related states.
SimRandom recordRandom(std::uint64_t seed, std::uint64_t acquisition, std::uint64_t record) {
  SimRandom mix{seed};
  SimRandom out{nextRandom(mix) ^ (acquisition * 0xD1B54A32D192ED03ull)};
  out.state = nextRandom(out) ^ (record * 0x8CB92BA72F3D8DD7ull);
  return out;
}

double signalVolts(const SignalSpec& signal, int point, double seconds, SimRandom& random) {
  double v = 0.0;
  const double phase = fraction(signal.frequency * seconds);
  switch (signal.shape) {
    case SignalShape::sine:
      v = signal.offset + signal.amplitude * std::sin(2.0 * std::numbers::pi * phase);
      break;
    case SignalShape::square:
      v = signal.offset + (phase < 0.5 ? signal.amplitude : -signal.amplitude);
      break;
    case SignalShape::ramp:
      v = signal.offset + signal.amplitude * (2.0 * phase - 1.0);
      break;
    case SignalShape::noise:
      v = signal.offset + signal.amplitude * gaussianRandom(random);
      break;
    case SignalShape::file:
      v = point >= 0 && static_cast<std::size_t>(point) < signal.samples.size()
              ? signal.samples[static_cast<std::size_t>(point)]
              : 0.0;
      break;
  }
  if (signal.noise > 0.0) v += signal.noise * gaussianRandom(random);
  return v;
}

std::array<double, kSimRecordPoints> recordPositions(const SignalSpec& signal,
                                                     const VerticalSettings& vertical,
                                                     const TimebaseSettings& timebase,
                                                     SimRandom& random) {
  std::array<double, kSimRecordPoints> out{};
  // At 0.1 V per division this is 640 counts per volt, so 0.05 V lands 32 counts above the centre,
  // at 288 with no offset.
  const double countsPerVolt = kCountsPerDivision / vertical.voltsPerDivision;
  const double offsetCounts = vertical.offsetVolts * countsPerVolt;
  const double secondsPerPoint = timebase.secondsPerDivision / kPointsPerDivision;
  const bool ground = vertical.coupling == "GND";
  const bool ac = vertical.coupling == "AC";
  const bool counts =
      signal.shape == SignalShape::file && signal.sampleUnits == SampleUnits::counts;
  const double mean = ac ? signalMean(signal) : 0.0;
  for (int k = 0; k < kSimRecordPoints; ++k) {
    double position = 0.0;
    if (ground) {
      position = kScreenCentre + offsetCounts + signal.groundNoise / 2.0 * gaussianRandom(random);
    } else if (counts) {
      // These samples are screen positions already, so neither scale nor offset applies. AC
      // coupling moves their mean to the centre: with a mean of 280, a sample of 300 becomes 276.
      position = signal.samples[static_cast<std::size_t>(k)] - (ac ? mean - kScreenCentre : 0.0);
      if (signal.noise > 0.0) position += signal.noise * countsPerVolt * gaussianRandom(random);
    } else {
      // The mean is 0 except with AC coupling, where subtracting it removes the constant part of
      // the signal.
      const double volts = signalVolts(signal, k, k * secondsPerPoint, random) - mean;
      position = kScreenCentre + offsetCounts + volts * countsPerVolt;
    }
    out[static_cast<std::size_t>(k)] = position;
  }
  return out;
}

SimRecord atcRecord(const SignalSpec& signal, const VerticalSettings& vertical,
                    const TimebaseSettings& timebase, std::uint64_t acquisition) {
  SimRandom random = recordRandom(signal.seed, acquisition, 0);
  const auto positions = recordPositions(signal, vertical, timebase, random);
  SimRecord record{};
  // Doubling before rounding keeps half counts: position 288.3 is stored as 577, on a range of 0
  // to 1023.
  for (std::size_t k = 0; k < record.size(); ++k) record[k] = clampRound(2.0 * positions[k], 1023);
  return record;
}

SimRecord averagedRecord(const SignalSpec& signal, const VerticalSettings& vertical,
                         const TimebaseSettings& timebase, std::uint64_t acquisition, int records) {
  std::array<int, kSimRecordPoints> sum{};
  for (int r = 0; r < records; ++r) {
    SimRandom random = recordRandom(signal.seed, acquisition, static_cast<std::uint64_t>(r));
    const auto positions = recordPositions(signal, vertical, timebase, random);
    // Every record is rounded and clamped before it is added, and the sum is not divided. 64
    // records of at most 511 reach 32704, which still fits 16 bits; the clamp below matters only
    // for more records.
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += clampRound(positions[k], 511);
  }
  SimRecord record{};
  for (std::size_t k = 0; k < record.size(); ++k) {
    record[k] = static_cast<std::int16_t>(std::clamp(sum[k], 0, 32767));
  }
  return record;
}

}  // namespace dq
