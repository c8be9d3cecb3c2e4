// The presenter of the commands: messages acknowledged at once, and after a stop signal
// one Esc at a time for the completion wait to take.
#include "platform/headless_presenter.h"

#include <gtest/gtest.h>

#include <csignal>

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

TEST(HeadlessPresenter, AfterAStopSignalEachTimedWaitHoldsOneEsc) {
  StopSignals signals;
  ASSERT_TRUE(signals.ok());
  HeadlessPresenter presenter(&signals);
  Keyboard keyboard;
  presenter.waitForInput(keyboard, 1);
  EXPECT_TRUE(keyboard.keys.empty());
  std::raise(SIGINT);
  EXPECT_EQ(signals.received(), SIGINT);
  presenter.waitForInput(keyboard, 0);  // collecting only: nothing
  EXPECT_TRUE(keyboard.keys.empty());
  presenter.waitForInput(keyboard, 10'000);  // ends at once: the stop woke it
  ASSERT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(keyboard.keys.front(), "\x1b");
  presenter.waitForInput(keyboard, 1);  // one is waiting already
  EXPECT_EQ(keyboard.keys.size(), 1u);
  keyboard.keys.clear();
  presenter.waitForInput(keyboard, 10'000);
  EXPECT_EQ(keyboard.keys.size(), 1u);
}

TEST(StopSignals, OneAtATimeAndThePreviousHandlersComeBack) {
  std::signal(SIGTERM, SIG_IGN);  // started to ignore it: stays ignored
  {
    StopSignals first;
    EXPECT_TRUE(first.ok());
    StopSignals second;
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
