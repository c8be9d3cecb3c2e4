#pragma once
// The presenter on the controlling terminal: raw mode on the alternate screen, the 80x25
// grid as characters (PC codes shown through the CP437 table), only changed cells sent,
// one write per frame, keys decoded from the terminal's sequences. The terminal is given
// back on every way out: destruction, the ending and crash signals, and for a shell.
// Where the terminal has no alternate screen or ignores it, the program runs on the normal
// screen, and its last screen stays in view after the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/presenter.h"
#include "platform/terminal/terminal_capabilities.h"

namespace dq {

// How the graphics screen's picture reaches the terminal (the text grid is always text).
enum class GraphicsChoice { automatic, sixel, kitty, cells };

class TerminalPresenter : public Presenter {
 public:
  ~TerminalPresenter() override;
  void present(const ScreenModel& screen) override;
  void waitForInput(Keyboard& keyboard, int timeoutMs) override;
  void beep() override;
  ShellOutcome runShell(const std::string& program, const std::string& message) override;
  bool lastScreenStays() const override;

  // Called when the operator presses F12 (a picture of the screen is wanted).
  std::function<void()> onScreenshot;

  // What went to the terminal so far, for tests and measurements.
  struct OutputStats {
    std::uint64_t writes = 0;  // write() calls
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;  // present() calls that sent anything
  };
  const OutputStats& outputStats() const;

  struct State;

 private:
  explicit TerminalPresenter(std::unique_ptr<State> state);
  friend std::unique_ptr<TerminalPresenter> makeTerminalPresenter(int, int, GraphicsChoice,
                                                                  std::string&, int);
  std::unique_ptr<State> state_;
};

// Takes the terminal on inFd/outFd (normally 0 and 1). On failure (not a terminal, another
// terminal presenter exists) returns null with a one-line reason in errorText. answerMs
// bounds the wait for the terminal's answers to what it can show.
std::unique_ptr<TerminalPresenter> makeTerminalPresenter(int inFd, int outFd,
                                                         GraphicsChoice graphics,
                                                         std::string& errorText,
                                                         int answerMs = kCapabilityTimeoutMs);

}  // namespace dq
