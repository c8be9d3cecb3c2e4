// dq2270: the operator program for the DQ2270 transient digitizer.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/error_screen.h"
#include "app/gpib_choice.h"
#include "console/console.h"
#include "console/program_end.h"
#include "console/program_state.h"
#include "platform/dos_path.h"
#include "platform/screenshot_log.h"
#include "platform/terminal_presenter.h"
#ifdef DQ_HAVE_WINDOW
#include "platform/window/window_presenter.h"
#endif

namespace {

int refuse(const std::string& reason) {
  std::cerr << "dq2270: " << reason << "\n" << dq::usageText();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dq;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = parseCommandLine(arguments);
  if (!parsed.options) return refuse(parsed.error);
  const CommandLine& options = *parsed.options;
  if (options.help) {
    std::cout << usageText();
    return 0;
  }
  if (options.version) {
    std::cout << versionText();
    return 0;
  }

  DriveMap drives = defaultDriveMap();
  for (const auto& [letter, directory] : options.drives) {
    if (!drives.add(letter, directory)) return refuse("bad --drive " + std::string(1, letter));
  }

  GpibChoiceResult gpib = openGpibDriver(options);
  if (!gpib.driver) {
    std::cerr << "dq2270: " << gpib.errorText << "\n";
    return gpib.exitStatus;
  }

  const bool onTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  std::string errorText;
  Console console;
  ScreenshotLog screenshots;
  std::unique_ptr<Presenter> presenter;
#ifdef DQ_HAVE_WINDOW
  const bool inWindow = options.display == DisplayChoice::window ||
                        (options.display == DisplayChoice::automatic && !onTerminal);
  if (inWindow) {
    if (options.display == DisplayChoice::automatic && !windowDisplayReachable()) {
      std::cerr << "dq2270: no terminal and no desktop display; run it in a terminal"
                   " (--display terminal) or on a desktop (--display window)\n";
      return 1;
    }
    std::unique_ptr<WindowPresenter> window = makeWindowPresenter(errorText);
    if (!window) {
      std::cerr << "dq2270: " << errorText << "\n";
      return 1;
    }
    window->onScreenshot = [&] { takeScreenshot(screenshots, console.screen); };
    presenter = std::move(window);
  }
#else
  if (options.display == DisplayChoice::window) {
    std::cerr << "dq2270: window display not available in this build\n";
    return 1;
  }
#endif
  if (!presenter) {
    if (!onTerminal) {
      std::cerr << "dq2270: standard input and output are not a terminal; run it in a terminal"
                   " (--display terminal)\n";
      return 1;
    }
    std::unique_ptr<TerminalPresenter> terminal = makeTerminalPresenter(
        STDIN_FILENO, STDOUT_FILENO, static_cast<GraphicsChoice>(options.graphics), errorText);
    if (!terminal) {
      std::cerr << "dq2270: " << errorText << "\n";
      return 1;
    }
    terminal->onScreenshot = [&] { takeScreenshot(screenshots, console.screen); };
    presenter = std::move(terminal);
  }
  console.presenter = presenter.get();
  ProgramState state;
  Program program{state, console, *gpib.driver, &drives};
  ProgramEnd end;
  try {
    runWithRestartTrap(program);
  } catch (const ProgramEnd& e) {
    end = e;
  }
  presenter.reset();  // gives the terminal back as it was
  // The farewell stays visible on the normal screen after the program's screen is gone.
  if (!end.farewell.empty()) std::cout << end.farewell << std::endl;
  std::cerr << screenshotReport(screenshots);
  return end.exitStatus;
}
