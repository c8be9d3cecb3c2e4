#pragma once
// A console for tests: a presenter that delivers scripted keys one batch per wait and
// moves a manual clock instead of sleeping, so that no test really waits.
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

namespace dq::testing {

class ScriptedPresenter final : public Presenter {
 public:
  explicit ScriptedPresenter(ManualClock& clock) : clock_(clock) {}
  // Keys that arrive at the next wait (or at the next collection of waiting input).
  void arrive(std::vector<std::string> keys) { batches_.push_back(std::move(keys)); }
  void present(const ScreenModel&) override {
    ++presents;
    if (onPresent) onPresent();
  }
  void waitForInput(Keyboard& keyboard, int timeoutMs) override {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    if (!batches_.empty() && (timeoutMs != 0 || deliverWithoutWaiting)) {
      for (auto& key : batches_.front()) keyboard.keys.push_back(key);
      batches_.pop_front();
      return;
    }
    if (timeoutMs < 0) {
      throw std::runtime_error("test waits for a key that the script does not give");
    }
    clock_.advance(timeoutMs / 1000.0);
  }
  void beep() override { ++beeps; }
  ShellOutcome runShell(const std::string& program, const std::string& message) override {
    shells.push_back(program + "|" + message);
    return {true, 0};
  }

  // Thrown out of the next wait, as a failure deep in the program would be.
  std::exception_ptr failure;
  // Called at each presentation: a test looks at screens that do not last.
  std::function<void()> onPresent;
  int presents = 0;
  int beeps = 0;
  bool deliverWithoutWaiting = false;
  std::vector<std::string> shells;

 private:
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
  std::string row(int r) const {
    std::string text = rowText(console.screen, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> all;
    for (int r = 1; r <= kRows; ++r) all.push_back(row(r));
    return all;
  }
};

}  // namespace dq::testing
