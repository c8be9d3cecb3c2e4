#pragma once
// The GPIB backends the --gpib option names, in one table: each with the forms of its value
// in the usage text, a check of its form and the factory that opens it (wrapped in the
// --trace driver when a trace is asked for).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "gpib/driver.h"

namespace dq {

struct GpibChoiceResult {
  std::unique_ptr<GpibDriver> driver;
  std::string errorText;  // why none could be opened
  int exitStatus = 1;     // 2 for a bad scenario file, else 1
};

struct GpibBackend {
  // The value itself ("none"), or its prefix ending in ':' ("sim:", "prologix:"), which
  // must be followed by a non-empty rest.
  std::string_view name;
  std::string_view usage;  // the forms of the value, for the usage text
  GpibChoiceResult (*open)(std::string_view rest, const CommandLine& options);
  // Checks the form of the rest without opening or resolving anything: why it is
  // malformed, or empty. Null: any rest will do.
  std::string (*check)(std::string_view rest) = nullptr;
};

std::span<const GpibBackend> gpibBackends();

// The backend a --gpib value names, and the rest after its prefix; null when none does.
const GpibBackend* findGpibBackend(std::string_view value, std::string_view& rest);

GpibChoiceResult openGpibDriver(const CommandLine& options);

// The backend of a --gpib value as the waveform files name it: "sim", "sim FILE",
// "prologix HOST:PORT" (the port filled in), "prologix DEVICE", "linux-gpib", "replay
// TRACE"; the name without its ':', then the rest. Control characters become '?', so
// that the name stays one line.
std::string backendLine(std::string_view value);

// The exit status of a program that a stop ended, from the stop's reason: 2 when a replay
// left its recorded run, else 128 + the signal's number.
int exitStatusOfStop(int reason);

}  // namespace dq
