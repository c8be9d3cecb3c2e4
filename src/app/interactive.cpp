#include "app/interactive.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/error_screen.h"
#include "app/gpib_choice.h"
#include "app/history_keeping.h"
#include "app/presenter_choice.h"
#include "app/screenshot_key.h"
#include "console/console.h"
#include "console/program_end.h"
#include "platform/files/dos_path.h"
#include "platform/pictures/screenshot_log.h"
#include "platform/signals/cancellation.h"
#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

std::optional<DriveMap> mappedDrives(const CommandLine& options) {
  DriveMap drives = defaultDriveMap();
  for (const auto& [letter, directory] : options.drives) {
    // A mapped drive must exist: a mistyped directory would otherwise be met only at the
    // first store, as a file that cannot be found.
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
      std::cerr << "dq2270: --drive " << letter << "=" << directory << ": no such directory\n";
      return std::nullopt;
    }
    drives.add(letter, directory);
  }
  // Said before the screen is taken, where it stays visible; a store to drive C then
  // meets error 76.
  if (const std::string problem = defaultDriveProblem(drives); !problem.empty()) {
    std::cerr << "dq2270: " << problem << "\n";
  }
  return drives;
}

int runInteractive(const CommandLine& options) {
  std::optional<DriveMap> mapped = mappedDrives(options);
  if (!mapped) return 2;
  DriveMap& drives = *mapped;

  GpibChoiceResult gpib = openGpibDriver(options);
  if (!gpib.driver) {
    std::cerr << "dq2270: " << gpib.errorText << "\n";
    return gpib.exitStatus;
  }

  return runOnScreen(options, drives, *gpib.driver, nullptr);
}

int runOnScreen(const CommandLine& options, DriveMap& drives, GpibDriver& driver,
                const std::function<void(Program&)>& start) {
  Console console;
  ScreenshotLog screenshots;
  PresenterChoice display =
      openPresenter(options, [&] { takeScreenshotWithNotice(console, screenshots); });
  if (!display.presenter) {
    std::cerr << "dq2270: " << display.errorText << "\n";
    return 1;
  }
  console.presenter = display.presenter.get();
  // A backend that cannot go on (a replay that left its recorded run) asks for this stop;
  // the program then ends where it would next wait for the operator.
  Cancellation stop;
  console.stop = &stop;
  console.stopEndsProgram = true;
  driver.watchStop(&stop);
  ProgramState state;
  Program program{state, console, driver, &drives};
  followRecord(driver, state);
  program.startAddresses = options.addresses;
  program.backend = backendLine(options.gpib);
  // The interactive program keeps its acquisitions' records; a view acquires none.
  HistoryKeeping history = historyKeeping(options);
  if (!start) {
    history.tell = [&program](const HistoryKeep& keep) {
      program.menuNotice = historyFailureNotice(keep);
    };
    keepRecordsInHistory(program, history);
    if (history.enabled) program.historyDirectory = history.history.directory;
  }
  ProgramEnd end;
  try {
    if (start) {
      runWithRestartTrap(program, [&] { start(program); });
    } else {
      runWithRestartTrap(program);
    }
  } catch (const ProgramEnd& e) {
    end = e;
  }
  stopFollowing(driver);
  driver.watchStop(nullptr);
  if (stop.reason() != 0) end = ProgramEnd{exitStatusOfStop(stop.reason()), ""};
  // Where the program's last screen stays in view (no working alternate screen), the
  // farewell is on it already; elsewhere it is written once more on the normal screen.
  const bool shown = display.presenter->lastScreenStays();
  display.presenter.reset();  // gives the terminal back as it was
  if (!end.farewell.empty() && !shown) std::cout << end.farewell << std::endl;
  std::cerr << screenshotReport(screenshots);
  return end.exitStatus;
}

}  // namespace dq
