#include "app/command_session.h"

#include <cstring>
#include <iostream>

#include "app/commands.h"
#include "app/gpib_choice.h"
#include "app/start_up.h"
#include "console/number_text.h"
#include "console/program_end.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

// What an iberr value means, in the words of the NI-488 error names.
std::string errorWords(const StatusWords& status) {
  switch (status.iberr) {
    case iberr::EDVR:
      return status.ibcnt > 0 ? std::string("system error: ") + std::strerror(status.ibcnt)
                              : "system error";
    case iberr::ECIC:
      return "the interface is not the controller in charge";
    case iberr::ENOL:
      return "no listener on the bus (is the DQ2270 on, at that address?)";
    case iberr::EADR:
      return "the interface is not addressed correctly";
    case iberr::EARG:
      return "invalid argument";
    case iberr::ESAC:
      return "the interface is not the system controller";
    case iberr::EABO:
      return "timed out";
    case iberr::ENEB:
      return "no GPIB interface";
    case iberr::EBUS:
      return "bus error";
    default:
      return "GPIB error " + std::to_string(status.iberr);
  }
}

}  // namespace

CommandSession::CommandSession(GpibDriver& driver, const CommandLine& options)
    : program{state, console, driver} {
  console.presenter = &presenter;
  program.startAddresses = options.addresses;
  program.failureLog = &failures;
}

std::string causeInWords(const StatusWords& status, std::string_view cause) {
  if (!cause.empty()) return std::string(cause);
  return errorWords(status);
}

std::string failureLine(const ReportedFailure& failure) {
  return "dq2270: " + failure.what + ": " + causeInWords(failure.status, failure.cause) + " (" +
         gpibErrorLine("IBSTA=$", failure.status) + ")";
}

int runOnDigitizer(const CommandLine& options, const CommandWork& work) {
  GpibChoiceResult gpib = openGpibDriver(options);
  if (!gpib.driver) {
    std::cerr << "dq2270: " << gpib.errorText << "\n";
    return gpib.exitStatus;
  }
  return runOnDriver(options, *gpib.driver, work);
}

int runOnDriver(const CommandLine& options, GpibDriver& driver, const CommandWork& work) {
  CommandSession session(driver, options);
  int status = 0;
  try {
    openDigitizer(session.program);
    if (!session.failed()) status = work(session);
  } catch (const UnexpectedError& e) {
    // With no error screen to restart from, the command ends here.
    if (!session.stopped()) std::cerr << "dq2270: unexpected error " << e.errorNumber << "\n";
    session.failureTold = true;
    status = 1;
  } catch (const ProgramEnd& end) {
    status = end.exitStatus;
  }
  if (const int signal = session.signals.received(); signal != 0) {
    // Whatever the work was doing has ended; the device stops what it was asked to do.
    driver.ibclr(session.state.deviceHandle);
    return 128 + signal;
  }
  if (!session.failures.empty() && !session.failureTold) {
    std::cerr << failureLine(session.failures.front()) << "\n";
    return 1;
  }
  return status;
}

PreparedCommand refuseArguments(std::string_view command, std::string_view reason) {
  std::cerr << "dq2270: " << command << ": " << reason << "\n";
  if (const CommandSpec* spec = findCommand(command)) std::cerr << commandUsage(*spec);
  return {{}, 2};
}

PreparedCommand printCommandUsage(std::string_view command) {
  if (const CommandSpec* spec = findCommand(command)) std::cout << commandUsage(*spec);
  return {{}, 0};
}

}  // namespace dq
