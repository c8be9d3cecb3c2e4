#include "app/gpib_choice.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "gpib/backends.h"
#include "gpib/linux_gpib_driver.h"
#include "gpib/prologix_driver.h"
#include "gpib/prologix_link.h"
#include "sim/scenario.h"
#include "sim/sim_driver.h"

namespace dq {
namespace {

GpibChoiceResult opened(std::unique_ptr<GpibDriver> driver, std::string errorText = {}) {
  GpibChoiceResult result;
  result.driver = std::move(driver);
  result.errorText = std::move(errorText);
  return result;
}

GpibChoiceResult openNone(std::string_view, const CommandLine&) {
  return opened(makeNoneDriver());
}

GpibChoiceResult openSim(std::string_view, const CommandLine& options) {
  if (!options.gpibGiven) {
    std::cerr << "dq2270: no --gpib given; using the built-in simulated DQ2270\n";
  }
  return opened(makeSimDriver(SimScenario{}));
}

GpibChoiceResult openSimScenario(std::string_view file, const CommandLine&) {
  ScenarioParse parse = parseScenarioFile(std::string(file));
  if (!parse.scenario) {
    GpibChoiceResult result;
    result.errorText = scenarioErrorText(parse.error);
    result.exitStatus = 2;
    return result;
  }
  return opened(makeSimDriver(std::move(*parse.scenario)));
}

GpibChoiceResult openPrologix(std::string_view target, const CommandLine&) {
  // A serial adapter that is not there at all is refused now, before the screen is taken;
  // a network adapter that does not answer is not: it may be switched on later.
  if (target.front() == '/') {
    const std::string path(target.substr(0, target.find(',')));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      GpibChoiceResult result;
      result.errorText = "cannot open " + path + ": " + std::strerror(errno);
      return result;
    }
  }
  std::string errorText;
  std::unique_ptr<GpibDriver> driver = makePrologixDriver(std::string(target), errorText);
  return opened(std::move(driver), std::move(errorText));
}

std::string checkPrologix(std::string_view target) {
  std::string errorText;
  if (parseLinkTarget(target, errorText)) return {};
  constexpr std::string_view kPrefix = "prologix: ";
  return errorText.starts_with(kPrefix) ? errorText.substr(kPrefix.size()) : errorText;
}

GpibChoiceResult openLinuxGpib(std::string_view, const CommandLine&) {
  std::string errorText;
  std::unique_ptr<GpibDriver> driver = makeLinuxGpibDriver(errorText);
  return opened(std::move(driver), std::move(errorText));
}

constexpr GpibBackend kBackends[] = {
    {"sim", "sim", openSim},
    {"sim:", "sim:FILE", openSimScenario},
    {"none", "none", openNone},
    {"prologix:", "prologix:HOST[:PORT] | prologix:/dev/DEVICE[,baud=N]", openPrologix,
     checkPrologix},
    {"linux-gpib", "linux-gpib", openLinuxGpib},
};

}  // namespace

std::span<const GpibBackend> gpibBackends() {
  return kBackends;
}

const GpibBackend* findGpibBackend(std::string_view value, std::string_view& rest) {
  for (const GpibBackend& backend : kBackends) {
    if (backend.name.back() == ':') {
      if (value.size() > backend.name.size() && value.starts_with(backend.name)) {
        rest = value.substr(backend.name.size());
        return &backend;
      }
    } else if (value == backend.name) {
      rest = {};
      return &backend;
    }
  }
  return nullptr;
}

GpibChoiceResult openGpibDriver(const CommandLine& options) {
  std::string_view rest;
  const GpibBackend* backend = findGpibBackend(options.gpib, rest);
  if (backend == nullptr) {  // the command line accepts only values of the table
    GpibChoiceResult result;
    result.errorText = "bad value '" + options.gpib + "' for --gpib";
    result.exitStatus = 2;
    return result;
  }
  GpibChoiceResult result = backend->open(rest, options);
  if (!result.driver) return result;
  if (!options.traceFile.empty()) {
    result.driver = makeTracingDriver(std::move(result.driver), options.traceFile, result.errorText,
                                      TraceRunStart{versionNumber(), options.arguments});
    // A trace file that cannot be opened is a mistake on the command line, like its value.
    if (!result.driver) result.exitStatus = 2;
  }
  return result;
}

}  // namespace dq
