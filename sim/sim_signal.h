#pragma once
// The input signal of the simulated DQ2270 and the records it digitizes: named shapes or
// 512 samples from a file, placed on the 512-count screen by the vertical settings and
// sampled at the timebase's 51.2 points per division. The noise comes from a fixed
// generator, so that a seed gives the same records on every run and every host.
#include <array>
#include <cstdint>

#include "sim/scenario.h"

namespace dq {

using SimRecord = std::array<std::int16_t, kSimRecordPoints>;

// A small deterministic generator (splitmix64).
struct SimRandom {
  std::uint64_t state = 0;
};
std::uint64_t nextRandom(SimRandom& random);
double uniformRandom(SimRandom& random);   // in [0, 1)
double gaussianRandom(SimRandom& random);  // mean 0, standard deviation 1

// The generator for record `record` of acquisition `acquisition` of a signal with `seed`.
SimRandom recordRandom(std::uint64_t seed, std::uint64_t acquisition, std::uint64_t record);

// The input voltage at `seconds` after the trigger, noise included.
double signalVolts(const SignalSpec& signal, int point, double seconds, SimRandom& random);

// Screen position of every point of one record, in display counts (0..511 on screen,
// 256 at the centre): 256 + (input + offset) * 64 / volts-per-division. Under "CPL GND"
// the input is 0 plus the ground noise; under "CPL AC" the signal's mean is removed.
std::array<double, kSimRecordPoints> recordPositions(const SignalSpec& signal,
                                                     const VerticalSettings& vertical,
                                                     const TimebaseSettings& timebase,
                                                     SimRandom& random);

// One ATC record: raw counts 0..1023, twice the display scale.
SimRecord atcRecord(const SignalSpec& signal, const VerticalSettings& vertical,
                    const TimebaseSettings& timebase, std::uint64_t acquisition);

// An averaged block: the sum of `records` records of display counts 0..511 each.
SimRecord averagedRecord(const SignalSpec& signal, const VerticalSettings& vertical,
                         const TimebaseSettings& timebase, std::uint64_t acquisition, int records);

}  // namespace dq
