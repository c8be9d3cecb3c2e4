#pragma once
// A console for tests: a presenter that types scripted keys on a manual clock instead of
// sleeping, so that no test really waits, and the screen's rows as text.
//
// Keys reach the program three ways: batches (arrive) come one batch per wait that may
// take keys, timed or not; keys on wait (keysOnWait, typeLine) come one at a time whenever
// the program waits for a key with no time limit; timed keys come when the manual clock
// reaches their time, so that they can arrive in the middle of a timed wait (or at a key
// wait once nothing else is left). Every timed wait moves the clock on.
#include <deque>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/screen_model.h"

namespace dq::testing {

class ScriptedPresenter final : public Presenter {
 public:
  explicit ScriptedPresenter(ManualClock& clock) : clock_(clock) {}

  // Keys that arrive together at the next wait (or at the next collection of waiting
  // input, with deliverWithoutWaiting).
  void arrive(std::vector<std::string> keys) { batches_.push_back(std::move(keys)); }
  // Types each character of the text, then Enter, at the next key waits.
  void typeLine(const std::string& text) {
    for (char c : text) keysOnWait.emplace_back(1, c);
    keysOnWait.emplace_back("\r");
  }

  void present(const ScreenModel&) override {
    ++presents;
    if (onPresent) onPresent();
  }
  void waitForInput(Keyboard& keyboard, int timeoutMs) override {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    if (deliverDue(keyboard)) return;
    if (!batches_.empty() && (timeoutMs != 0 || deliverWithoutWaiting)) {
      for (auto& key : batches_.front()) keyboard.keys.push_back(key);
      batches_.pop_front();
      return;
    }
    if (timeoutMs < 0) {
      ++keyWaits;
      if (!keysOnWait.empty()) {
        keyboard.keys.push_back(keysOnWait.front());
        keysOnWait.pop_front();
        return;
      }
      if (timedKeys.empty()) {
        throw std::runtime_error("the program waits for a key that the script does not give");
      }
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
  void beep() override { ++beeps; }
  ShellOutcome runShell(const std::string& program, const std::string& message) override {
    shells.push_back(program + "|" + message);
    return {true, 0};
  }

  std::deque<std::string> keysOnWait;
  std::deque<std::pair<double, std::string>> timedKeys;  // monotonic time, key; in order
  // Thrown out of the next wait, as a failure deep in the program would be.
  std::exception_ptr failure;
  // Called at each presentation: a test looks at screens that do not last.
  std::function<void()> onPresent;
  bool deliverWithoutWaiting = false;

  int keyWaits = 0;  // waits with no time limit that no batch answered
  int presents = 0;
  int beeps = 0;
  std::vector<std::string> shells;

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
  std::deque<std::vector<std::string>> batches_;
};

// The key texts of typing the text (each character one key), then Enter when asked.
inline std::vector<std::string> keysOf(const std::string& text, bool enter = true) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  if (enter) keys.emplace_back("\r");
  return keys;
}

// The console, clock and presenter of a test, and the text on its screen.
struct ScriptedConsole {
  ManualClock clock;
  ScriptedPresenter presenter{clock};
  Console console;
  explicit ScriptedConsole(double startOfDay = 36000.0) : clock(startOfDay) {
    console.presenter = &presenter;
    console.clock = &clock;
  }
  // Queues keys as already typed (before the next read).
  void typeAhead(const std::vector<std::string>& keys) {
    for (const auto& key : keys) console.keyboard.keys.push_back(key);
  }
  void type(const std::string& text, bool enter = true) { typeAhead(keysOf(text, enter)); }
  // Row r (1..25) without its trailing blanks.
  std::string row(int r) const {
    std::string text = rowText(console.screen, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // All 25 rows, trailing blanks removed.
  std::vector<std::string> rows() const {
    std::vector<std::string> all;
    for (int r = 1; r <= kRows; ++r) all.push_back(row(r));
    return all;
  }
  // The rows from the first to the cursor's, trailing blanks removed: what has been
  // written so far on a screen that fills from the top.
  std::vector<std::string> rowsToCursor() const {
    std::vector<std::string> out;
    for (int r = 1; r <= console.screen.cursorRow && r <= kRows; ++r) out.push_back(row(r));
    return out;
  }
};

}  // namespace dq::testing
