// The presenter of the commands: messages acknowledged at once, and timed waits that a
// stop signal ends.
#include "platform/headless_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "platform/signals/cancellation.h"
#include "platform/signals/stop_signals.h"

namespace dq {
namespace {

TEST(HeadlessPresenter, AcknowledgesEveryKeyWaitAndTypesNothingElse) {
  HeadlessPresenter presenter(nullptr);
  Keyboard keyboard;
  presenter.waitForInput(keyboard, 0);
  EXPECT_TRUE(keyboard.keys.empty());
  presenter.waitForInput(keyboard, 1);
  EXPECT_TRUE(keyboard.keys.empty());
  presenter.waitForInput(keyboard, -1);
  ASSERT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(keyboard.keys.front(), " ");
}

// A stop signal is a request to stop: the timed waits end on it at once and type nothing,
// until the request is withdrawn (the device clear that follows must not be cut short).
TEST(HeadlessPresenter, AStopSignalEndsEveryTimedWaitAtOnce) {
  Cancellation stop;
  StopSignals signals(stop);
  ASSERT_TRUE(signals.ok());
  HeadlessPresenter presenter(&stop);
  Keyboard keyboard;
  presenter.waitForInput(keyboard, 1);
  EXPECT_EQ(stop.reason(), 0);
  std::raise(SIGINT);
  EXPECT_EQ(stop.reason(), SIGINT);
  EXPECT_TRUE(stop.active());
  const auto start = std::chrono::steady_clock::now();
  presenter.waitForInput(keyboard, 10'000);
  presenter.waitForInput(keyboard, 10'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(keyboard.keys.empty());
  stop.withdraw();
  EXPECT_EQ(stop.reason(), SIGINT);
  EXPECT_FALSE(stop.active());
  const auto again = std::chrono::steady_clock::now();
  presenter.waitForInput(keyboard, 50);
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(50));
}

TEST(StopSignals, OneAtATimeAndThePreviousHandlersComeBack) {
  std::signal(SIGTERM, SIG_IGN);  // started to ignore it: stays ignored
  {
    Cancellation stop;
    StopSignals first(stop);
    EXPECT_TRUE(first.ok());
    StopSignals second(stop);
    EXPECT_FALSE(second.ok());
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_DFL);
  }
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace dq
