#pragma once
// The presenter in a desktop window (SDL2): the 640x350 screen at a whole-number scale
// (2 at first; the window can be resized and the picture keeps its shape, black around
// it), the text mode drawn from the character grid with the 8x14 font, the graphics mode
// from the framebuffer, a blinking underline cursor while a line is typed. Typed text and
// the extended keys become the same key texts as on the terminal; F12 writes a PNG of the
// screen into the current directory; closing the window ends the program as Ctrl+C does.
#include <functional>
#include <memory>
#include <string>

#include "platform/presenter.h"

namespace dq {

// How long the cursor stays on, and off, while it blinks.
inline constexpr int kCursorBlinkMs = 500;

class WindowPresenter : public Presenter {
 public:
  ~WindowPresenter() override;
  void present(const ScreenModel& screen) override;
  void waitForInput(Keyboard& keyboard, int timeoutMs) override;
  void beep() override;
  ShellOutcome runShell(const std::string& program, const std::string& message) override;

  // Called when the operator presses F12 (as on the terminal presenter).
  std::function<void()> onScreenshot;

  struct State;

 private:
  explicit WindowPresenter(std::unique_ptr<State> state);
  friend std::unique_ptr<WindowPresenter> makeWindowPresenter(std::string&);
  std::unique_ptr<State> state_;
};

// Opens the window. On failure (no display, another window presenter exists) returns null
// with a one-line reason in errorText.
std::unique_ptr<WindowPresenter> makeWindowPresenter(std::string& errorText);

// True when a desktop display can be reached: DISPLAY or WAYLAND_DISPLAY names one that
// answers (or SDL_VIDEODRIVER names a driver of the window library that starts).
bool windowDisplayReachable();

}  // namespace dq
