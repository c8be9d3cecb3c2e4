#pragma once
// Opens the GPIB backend that the --gpib and --trace options name.
#include <memory>
#include <string>

#include "app/command_line.h"
#include "gpib/driver.h"

namespace dq {

struct GpibChoiceResult {
  std::unique_ptr<GpibDriver> driver;
  std::string errorText;  // why none could be opened
  int exitStatus = 1;     // 2 for a bad scenario file, else 1
};

GpibChoiceResult openGpibDriver(const CommandLine& options);

}  // namespace dq
