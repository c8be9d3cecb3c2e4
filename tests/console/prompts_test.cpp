/*
 * Feeds scripted keys to the console prompts and checks what they return, what stands on the
 * screen and which keys stay in the queue. Each test builds its own ScriptedConsole, so no row,
 * key or clock reading carries over from another. The keys are set up before the call under test,
 * because that call runs to its end before the test can look at anything. Delays are measured on
 * the scripted clock.
 */
#include "console/prompts.h"

#include <gtest/gtest.h>

#include "platform/unexpected_error.h"
#include "support/scripted_console.h"

namespace dq {
namespace {

using testing::ScriptedConsole;

TEST(PromptInteger, ReturnsTheRoundedEntryAndAsksAgainForMinus99) {
  struct Case {
    std::vector<const char*> entries;  // the last one is accepted
    int expected;
  };
  // Halves go to the even neighbour: 2.5 and 1.5 both give 2, and -98.5 gives -98. The test for
  // -99 comes after rounding, so -99.4 is asked again while -98.5 is accepted.
  const Case cases[] = {
      {{"", "   ", "-99", "-99.4", "5"}, 5},
      {{"-98.5"}, -98},
      {{"9.5"}, 10},
      {{"2.5"}, 2},
      {{"1.5"}, 2},
      {{"1 0"}, 10},
      {{"&H10"}, 16},
      {{"abc"}, 0},
      {{"5E"}, 0},
  };
  for (const auto& c : cases) {
    ScriptedConsole t;
    for (const char* entry : c.entries) t.type(entry);
    EXPECT_EQ(promptInteger(t.console, "Enter choice (1 to 10)"), c.expected) << c.entries.back();
    // An empty queue shows that the earlier entries were refused; had one been accepted, those
    // behind it would still be waiting here.
    EXPECT_TRUE(t.console.keyboard.keys.empty());
  }
}

TEST(PromptInteger, ShowsItsPromptOnANewLineAndRepeatsItOnEnter) {
  ScriptedConsole t;
  t.type("");
  t.type("3");
  promptInteger(t.console, "Enter choice (1 to 10)");
  EXPECT_EQ(t.row(1), "");
  EXPECT_EQ(t.row(2), "Enter choice (1 to 10): ?");
  EXPECT_EQ(t.row(3), "");
  EXPECT_EQ(t.row(4), "Enter choice (1 to 10): ? 3");
}

TEST(PromptInteger, RaisesOverflowAndTypeMismatch) {
  for (auto [entry, number] : {std::pair{"40000", 6}, std::pair{"5.5%", 13}}) {
    ScriptedConsole t;
    t.type(entry);
    try {
      promptInteger(t.console, "Enter choice (1 to 10)");
      FAIL() << entry;
    } catch (const UnexpectedError& e) {
      EXPECT_EQ(e.errorNumber, number) << entry;
    }
  }
}

TEST(PromptYesNo, AcceptsOnlyYOrNInEitherCase) {
  ScriptedConsole t;
  for (const char* entry : {"yes", "", "x", "y"}) t.type(entry);
  EXPECT_EQ(promptYesNo(t.console, "Define"), "Y");
  EXPECT_EQ(t.row(2), "Define (Y/N)? yes");
  // Each try takes a blank row and a prompt row, so the fourth stands in row 8.
  EXPECT_EQ(t.row(8), "Define (Y/N)? y");
}

TEST(ShowMessageAndWait, ShowsThreeLinesAndDiscardsKeysTypedAhead) {
  ScriptedConsole t;
  t.type("ab", false);        // typed ahead: lost
  t.presenter.arrive({"q"});  // typed after the message
  EXPECT_EQ(showMessageAndWait(t.console, "Selection out of range"), "q");
  EXPECT_EQ(t.row(1), "");
  EXPECT_EQ(t.row(2), "Selection out of range");
  EXPECT_EQ(t.row(3), "Press <Space Bar> to continue");
  EXPECT_TRUE(t.console.keyboard.keys.empty());
}

TEST(DelaySeconds, WaitsItsTimeWithoutEatingKeys) {
  ScriptedConsole t;
  const double start = t.clock.monotonicSeconds();
  t.type("k", false);
  delaySeconds(t.console, 0.5f);
  EXPECT_GE(t.clock.monotonicSeconds() - start, 0.49);
  EXPECT_LT(t.clock.monotonicSeconds() - start, 0.6);
  EXPECT_EQ(t.console.keyboard.keys.size(), 1u);
}

TEST(DelaySeconds, EndsAcrossMidnight) {
  // The clock starts 0.2 seconds before midnight, which is 86400, so the delay ends 0.8 seconds
  // into the next day.
  ScriptedConsole t(86399.8);
  delaySeconds(t.console, 1.0f);  // a plain comparison with the end time would never end
  EXPECT_GE(t.clock.monotonicSeconds(), 0.99);
  EXPECT_LT(t.clock.monotonicSeconds(), 1.1);
}

TEST(DelaySeconds, ZeroReturnsAtOnce) {
  ScriptedConsole t;
  delaySeconds(t.console, 0.0f);
  EXPECT_EQ(t.clock.monotonicSeconds(), 0.0);
}

}  // namespace
}  // namespace dq
