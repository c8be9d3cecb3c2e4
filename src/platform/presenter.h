#pragma once
// A presenter shows the screen model to the operator and delivers the keys typed.
// Implementations: the terminal, the desktop window, and scripted doubles in tests.
// Presenters never call into the program.
#include <deque>
#include <string>

#include "platform/screen_model.h"

namespace dq {

// Keys typed and not yet read, oldest first. A key text is one character, or a zero
// character followed by the scan code for an extended key. Ctrl+C arrives as "\x03".
struct Keyboard {
  std::deque<std::string> keys;
  // The operator closed the window (or the like): the program ends as on Ctrl+C.
  bool closeRequested = false;
};

// How a shell run for the operator ended.
struct ShellOutcome {
  bool started = false;
  int startErrno = 0;  // why it could not be started (ENOMEM and the like)
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows what changed in the model since the last call, in one write where possible.
  virtual void present(const ScreenModel& screen) = 0;
  // Sleeps in the kernel until input arrives or timeoutMs passes (negative: no limit),
  // appending decoded keys to the keyboard. A timeout of 0 only collects waiting input.
  // A picture of the screen asked for meanwhile (F12, handled by the presenter's own
  // callback) also ends the wait, so that the program can show what became of it.
  virtual void waitForInput(Keyboard& keyboard, int timeoutMs) = 0;
  virtual void beep() = 0;
  // Hands the display back for an interactive shell (program, no arguments), shows
  // message there, waits for the shell to end and takes the display again.
  virtual ShellOutcome runShell(const std::string& program, const std::string& message) = 0;
  // True when what the presenter showed last stays in view after it is gone (a terminal
  // without a working alternate screen): a farewell shown there need not be written again.
  virtual bool lastScreenStays() const { return false; }
};

}  // namespace dq
