/*
 * Picks the window or the terminal and opens it. The outcome travels in one PresenterChoice: the
 * openers write their reason into its errorText, and each early return hands back a result without
 * a presenter. The window path returns before the terminal is tried, so a window that fails to
 * open does not fall back to it.
 */
#include "app/presenter_choice.h"

#include <unistd.h>

#include "platform/terminal/terminal_presenter.h"
#include "platform/window/window_plugin_loader.h"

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
  // With the automatic choice, one redirected stream is enough to turn to the window: output sent
  // to a file makes missing non-empty even when the keyboard is a terminal.
  const bool inWindow = options.display == DisplayChoice::window ||
                        (options.display == DisplayChoice::automatic && !missing.empty());
  if (inWindow) {
    // The window is a plugin of its own package; without it, say which package to install.
    const WindowPlugin plugin = loadWindowPlugin(runningProgramPath(), result.errorText);
    if (plugin.table == nullptr) return result;
    // Only the automatic choice asks this first; a window asked for by name goes straight to
    // openPresenter, which gives its own reason.
    if (options.display == DisplayChoice::automatic && !plugin.table->displayReachable()) {
      result.errorText =
          "no terminal and no desktop display; run it in a terminal"
          " (--display terminal) or on a desktop (--display window)";
      return result;
    }
    result.presenter = plugin.table->openPresenter(std::move(onScreenshot), result.errorText);
    return result;
  }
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
  // Set on the concrete type before the pointer is moved into the general one.
  terminal->onScreenshot = std::move(onScreenshot);
  result.presenter = std::move(terminal);
  return result;
}

}  // namespace dq
