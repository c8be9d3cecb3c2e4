#include "app/gpib_choice.h"

#include <iostream>

#include "gpib/backends.h"

namespace dq {

GpibChoiceResult openGpibDriver(const CommandLine& options) {
  GpibChoiceResult result;
  if (options.gpib == "none") {
    if (!options.gpibGiven) std::cerr << "dq2270: no --gpib given; no GPIB driver in use\n";
    result.driver = makeNoneDriver();
  } else if (!options.gpibGiven) {
    std::cerr << "dq2270: no --gpib given; no GPIB driver in use\n";
    result.driver = makeNoneDriver();
  } else {
    result.errorText = "GPIB backend '" + options.gpib + "' not available in this build";
    return result;
  }
  if (!options.traceFile.empty()) {
    result.driver = makeTracingDriver(std::move(result.driver), options.traceFile, result.errorText);
    if (!result.driver) return result;
  }
  return result;
}

}  // namespace dq
