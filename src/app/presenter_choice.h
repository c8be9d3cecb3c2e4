#pragma once
// Chooses and opens what shows the program, as --display and --graphics ask: the
// controlling terminal, or a desktop window when there is no terminal or it is asked for.
#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "platform/presenter.h"

namespace dq {

struct PresenterChoice {
  std::unique_ptr<Presenter> presenter;
  std::string errorText;  // why none could be opened: one line
};

// onScreenshot is what F12 does, in either presenter.
PresenterChoice openPresenter(const CommandLine& options, std::function<void()> onScreenshot);

// Why the terminal cannot be used ("standard input is not a terminal"), or empty.
std::string terminalMissing(bool inputIsTerminal, bool outputIsTerminal);

}  // namespace dq
