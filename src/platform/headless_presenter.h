#pragma once
// The presenter of a program run without a screen (the commands for scripts): it shows
// nothing and reads no keys. A wait for a key ends at once, as if the space bar had been
// pressed, so that every message is acknowledged; a timed wait sleeps in the kernel until
// its time passes or a stop is asked for.
#include <string>

#include "platform/presenter.h"

namespace dq {

class Cancellation;

class HeadlessPresenter final : public Presenter {
 public:
  // stop may be null: then no stop comes.
  explicit HeadlessPresenter(const Cancellation* stop) : stop_(stop) {}

  void present(const ScreenModel&) override {}
  void waitForInput(Keyboard& keyboard, int timeoutMs) override;
  void beep() override {}
  // There is no operator to hand a shell to.
  ShellOutcome runShell(const std::string&, const std::string&) override { return {}; }

 private:
  const Cancellation* stop_;
};

}  // namespace dq
