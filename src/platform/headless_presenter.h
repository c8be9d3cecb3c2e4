#pragma once
// The presenter of a program run without a screen (the commands for scripts): it shows
// nothing and reads no keys. A wait for a key ends at once, as if the space bar had been
// pressed, so that every message is acknowledged; a timed wait sleeps in the kernel until
// its time passes or a stop signal comes. After a stop signal each timed wait finds an
// Esc waiting, which ends a completion wait as the operator's Esc does.
#include <string>

#include "platform/presenter.h"

namespace dq {

class StopSignals;

class HeadlessPresenter final : public Presenter {
 public:
  // signals may be null: then no stop signal comes.
  explicit HeadlessPresenter(const StopSignals* signals) : signals_(signals) {}

  void present(const ScreenModel&) override {}
  void waitForInput(Keyboard& keyboard, int timeoutMs) override;
  void beep() override {}
  // There is no operator to hand a shell to.
  ShellOutcome runShell(const std::string&, const std::string&) override { return {}; }

 private:
  bool stopped() const;

  const StopSignals* signals_;
};

}  // namespace dq
