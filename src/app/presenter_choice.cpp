#include "app/presenter_choice.h"

#include <unistd.h>

#include "platform/terminal_presenter.h"
#ifdef DQ_HAVE_WINDOW
#include "platform/window/window_presenter.h"
#endif

namespace dq {

std::string terminalMissing(bool inputIsTerminal, bool outputIsTerminal) {
  if (!inputIsTerminal && !outputIsTerminal) return "standard input and output are not a terminal";
  if (!inputIsTerminal) return "standard input is not a terminal";
  if (!outputIsTerminal) return "standard output is not a terminal";
  return {};
}

PresenterChoice openPresenter(const CommandLine& options, std::function<void()> onScreenshot) {
  PresenterChoice result;
  const std::string missing = terminalMissing(isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
#ifdef DQ_HAVE_WINDOW
  const bool inWindow = options.display == DisplayChoice::window ||
                        (options.display == DisplayChoice::automatic && !missing.empty());
  if (inWindow) {
    if (options.display == DisplayChoice::automatic && !windowDisplayReachable()) {
      result.errorText =
          "no terminal and no desktop display; run it in a terminal"
          " (--display terminal) or on a desktop (--display window)";
      return result;
    }
    std::unique_ptr<WindowPresenter> window = makeWindowPresenter(result.errorText);
    if (!window) return result;
    window->onScreenshot = std::move(onScreenshot);
    result.presenter = std::move(window);
    return result;
  }
#else
  if (options.display == DisplayChoice::window) {
    result.errorText = "window display not available in this build";
    return result;
  }
#endif
  if (!missing.empty()) {
    // Where the terminal was asked for, say only what it lacks.
    result.errorText = options.display == DisplayChoice::terminal
                           ? missing
                           : missing + "; run it in a terminal (--display terminal)";
    return result;
  }
  std::unique_ptr<TerminalPresenter> terminal =
      makeTerminalPresenter(STDIN_FILENO, STDOUT_FILENO, options.graphics, result.errorText);
  if (!terminal) return result;
  terminal->onScreenshot = std::move(onScreenshot);
  result.presenter = std::move(terminal);
  return result;
}

}  // namespace dq
