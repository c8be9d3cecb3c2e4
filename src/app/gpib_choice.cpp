#include "app/gpib_choice.h"

#include <iostream>

#include "gpib/backends.h"
#include "gpib/linux_gpib_driver.h"
#include "gpib/prologix_driver.h"
#include "sim/scenario.h"
#include "sim/sim_driver.h"

namespace dq {

GpibChoiceResult openGpibDriver(const CommandLine& options) {
  GpibChoiceResult result;
  const std::string& backend = options.gpib;
  if (backend == "none") {
    result.driver = makeNoneDriver();
  } else if (backend == "sim") {
    if (!options.gpibGiven) {
      std::cerr << "dq2270: no --gpib given; using the built-in simulated DQ2270\n";
    }
    result.driver = makeSimDriver(SimScenario{});
  } else if (backend.rfind("sim:", 0) == 0) {
    ScenarioParse parse = parseScenarioFile(backend.substr(4));
    if (!parse.scenario) {
      result.errorText = scenarioErrorText(parse.error);
      result.exitStatus = 2;
      return result;
    }
    result.driver = makeSimDriver(std::move(*parse.scenario));
  } else if (backend.rfind("prologix:", 0) == 0) {
    result.driver = makePrologixDriver(backend.substr(9), result.errorText);
  } else if (backend == "linux-gpib") {
    result.driver = makeLinuxGpibDriver(result.errorText);
  } else {
    result.errorText = "unknown GPIB backend '" + backend + "'";
    result.exitStatus = 2;
  }
  if (!result.driver) return result;
  if (!options.traceFile.empty()) {
    result.driver =
        makeTracingDriver(std::move(result.driver), options.traceFile, result.errorText);
  }
  return result;
}

}  // namespace dq
