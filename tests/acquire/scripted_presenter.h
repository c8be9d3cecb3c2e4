#pragma once
// A presenter that types scripted keys on a manual clock, so that no test really waits.
// Keys of the wait script are typed one at a time whenever the program waits for a key
// with no time limit; timed keys are typed when the manual clock reaches their time, so
// that they can arrive in the middle of a timed wait (or at a key wait once the wait
// script is used up). Every timed wait moves the clock on.
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/program_state.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/screen_model.h"

namespace dq::test {

inline constexpr char kEsc[] = "\x1b";

class ScriptedPresenter final : public Presenter {
 public:
  explicit ScriptedPresenter(ManualClock& clock) : clock_(clock) {}

  std::deque<std::string> keysOnWait;
  std::deque<std::pair<double, std::string>> timedKeys;  // monotonic time, key; in order
  int keyWaits = 0;                                      // waits with no time limit

  // Types each character of the text, then Enter, at the next key waits.
  void typeLine(const std::string& text) {
    for (char c : text) keysOnWait.emplace_back(1, c);
    keysOnWait.emplace_back("\r");
  }

  void present(const ScreenModel&) override {}
  void beep() override {}
  ShellOutcome runShell(const std::string&, const std::string&) override { return {}; }

  void waitForInput(Keyboard& keyboard, int timeoutMs) override {
    if (deliverDue(keyboard)) return;
    if (timeoutMs < 0) {
      ++keyWaits;
      if (!keysOnWait.empty()) {
        keyboard.keys.push_back(keysOnWait.front());
        keysOnWait.pop_front();
        return;
      }
      if (timedKeys.empty())
        throw std::runtime_error("the program waits for a key the script lacks");
      clock_.advance(timedKeys.front().first - clock_.monotonicSeconds());
      deliverDue(keyboard);
      return;
    }
    const double end = clock_.monotonicSeconds() + timeoutMs / 1000.0;
    if (!timedKeys.empty() && timedKeys.front().first <= end) {
      clock_.advance(timedKeys.front().first - clock_.monotonicSeconds());
      deliverDue(keyboard);
      return;
    }
    clock_.advance(end - clock_.monotonicSeconds());
  }

 private:
  bool deliverDue(Keyboard& keyboard) {
    bool any = false;
    while (!timedKeys.empty() && timedKeys.front().first <= clock_.monotonicSeconds()) {
      keyboard.keys.push_back(timedKeys.front().second);
      timedKeys.pop_front();
      any = true;
    }
    return any;
  }
  ManualClock& clock_;
};

// The console, clock and presenter of a test, and the text on its screen.
struct TestConsole {
  ManualClock clock;
  ScriptedPresenter presenter{clock};
  Console console;
  TestConsole() {
    console.clock = &clock;
    console.presenter = &presenter;
  }
  // Row r without its trailing blanks.
  std::string row(int r) const {
    std::string text = rowText(console.screen, r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Every row up to the cursor's, trailing blanks removed.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 1; r <= console.screen.cursorRow && r <= kRows; ++r) out.push_back(row(r));
    return out;
  }
};

}  // namespace dq::test
