// The scale factors asked of the selected unit before every acquisition.
#include "acquire/scale_factors.h"

#include <gtest/gtest.h>

#include <string>

#include "acquire/program_fixture.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

// Checks the step that asks the selected unit for its two scale answers and turns them into the
// factors stored in the state. Each answer is read into a 30-character field, a number is taken
// from a fixed-width part of it, and the result is divided by 64 or by 51.2. The vertical factor
// is a single and the horizontal one a double, so they differ in rounding and range.
struct ScaleFactorsTest : testing::ProgramFixture {};

TEST(ScaleAnswerValue, TakesTheFifteenCharactersFromTheFirstBlank) {
  // The blank itself counts as one of the fifteen, which leaves 14 characters for the number:
  // "1.234567890123" fits exactly and its "E-3" is lost. Reading stops at a character that cannot
  // belong to a number, such as the semicolon, and text without a number gives 0.
  const struct {
    std::string answer;
    double value;
  } cases[] = {
      {"VS1 5.0E-2" + std::string(20, ' '), 0.05},
      {"VS1 1.23456789012345E-3       ", 1.234567890123},  // the exponent is cut off
      {" 7.5                          ", 7.5},
      {"HS1 2.0E-4;MOD NORM           ", 2.0e-4},
      {"HS1 -3                        ", -3.0},
      {std::string(30, ' '), 0.0},
      {"VS1 DC                        ", 0.0},
      {"VS1 5", 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_DOUBLE_EQ(scaleAnswerValue(c.answer), c.value);
  }
}

TEST(ScaleAnswerValue, AnAnswerWithoutABlankIsAnIllegalFunctionCall) {
  try {
    scaleAnswerValue(std::string(30, 'X'));
    // Without this a call that returned normally would let the test pass.
    FAIL() << "no error";
  } catch (const UnexpectedError& e) {
    EXPECT_EQ(e.errorNumber, 5);
  }
}

TEST_F(ScaleFactorsTest, AsksTheSelectedUnitAndDividesBy64AndBySingle51Point2) {
  driver.selected = 98;  // as after a unit status poll
  driver.answer(98, "VS1 5.0E-2");
  // Chosen so that the divisor's precision shows: dividing by a double 51.2 would give exactly 1,
  // while the single, slightly larger, gives about 0.999999985.
  driver.answer(98, "HS1 51.2");
  queryScaleFactors(program);
  EXPECT_EQ(driver.commands(), (Commands{{98, "VS1?"}, {98, "HS1?"}}));
  EXPECT_EQ(driver.log[1], (testing::FakeCall{98, "rd 30"}));
  EXPECT_EQ(screen.row(1), "Reading scale factors");
  EXPECT_EQ(screen.console.screen.cursorRow, 2);
  EXPECT_EQ(state.verticalScale, static_cast<float>(0.05 / 64.0));
  // 51.2 divided by the single-precision 51.2: just below 1.
  EXPECT_EQ(state.horizontalScale, 51.2 / 51.200000762939453125);
  EXPECT_NEAR(state.horizontalScale, 0.999999985, 5e-10);
  EXPECT_NE(state.horizontalScale, 1.0);
  EXPECT_EQ(driver.selected, 98);
}

TEST_F(ScaleFactorsTest, DigitsBeyondTheFieldAreNotRead) {
  driver.answer(96, "VS1 1.23456789012345E-3");
  driver.answer(96, "HS1 2.0E-4");
  queryScaleFactors(program);
  EXPECT_EQ(state.verticalScale, static_cast<float>(1.234567890123 / 64.0));
  EXPECT_EQ(state.horizontalScale, 2.0e-4 / 51.200000762939453125);
}

TEST_F(ScaleFactorsTest, AFailedReadIsReportedAndItsFactorBecomesZero) {
  state.verticalScale = 1.0f;
  state.horizontalScale = 1.0;
  // Meets the read after "VS1?", the first at 96; the next read then gets the horizontal answer.
  driver.failRead(96);
  driver.answer(96, "HS1 2.0E-4");
  screen.presenter.keysOnWait.push_back(" ");
  queryScaleFactors(program);
  EXPECT_EQ(screen.row(3), "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0");
  EXPECT_EQ(state.verticalScale, 0.0f);
  EXPECT_EQ(state.horizontalScale, 2.0e-4 / 51.200000762939453125);
  EXPECT_EQ(state.transferStatus, TransferStatus::pass);  // from the last transfer
}

TEST_F(ScaleFactorsTest, AVerticalFactorBeyondTheSingleRangeIsAnOverflow) {
  // 1E+300 / 64 is still far above the largest single, about 3.4E+38. The error comes before the
  // store, so the old 2.0 survives.
  driver.answer(96, "VS1 1E+300");
  driver.answer(96, "HS1 1E+300");
  state.verticalScale = 2.0f;
  try {
    queryScaleFactors(program);
    FAIL() << "no error";
  } catch (const UnexpectedError& e) {
    EXPECT_EQ(e.errorNumber, 6);
  }
  EXPECT_EQ(state.verticalScale, 2.0f);
}

TEST_F(ScaleFactorsTest, AHorizontalFactorKeepsTheDoubleRange) {
  // 1E+30 / 64 fits a single, so the run gets past the vertical factor to the horizontal one.
  driver.answer(96, "VS1 1E+30");
  driver.answer(96, "HS1 1E+300");
  queryScaleFactors(program);
  EXPECT_EQ(state.verticalScale, static_cast<float>(1e30 / 64.0));
  EXPECT_EQ(state.horizontalScale, 1e300 / 51.200000762939453125);
}

TEST_F(ScaleFactorsTest, AnAnswerFillingTheBufferWithoutABlankIsAnIllegalFunctionCall) {
  // Forty digits fill all 30 characters of the field, leaving no padding blank to start from. The
  // error ends the step before "HS1?" is sent.
  driver.answer(96, std::string(40, '9'));
  try {
    queryScaleFactors(program);
    FAIL() << "no error";
  } catch (const UnexpectedError& e) {
    EXPECT_EQ(e.errorNumber, 5);
  }
  EXPECT_EQ(driver.commands(), (Commands{{96, "VS1?"}}));
}

}  // namespace
}  // namespace dq
