// Upper case folds a to z only, in every byte of a text (both characters of an extended
// key too); the blanks are space, tab and the line ends.
#include "platform/text/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"

namespace dq {
namespace {

TEST(AsciiText, UpperCaseFoldsOnlyTheLettersAToZ) {
  EXPECT_EQ(asciiUpper("z"), "Z");
  EXPECT_EQ(asciiUpper("opc on;xyz Atc"), "OPC ON;XYZ ATC");
  EXPECT_EQ(asciiUpper(std::string("\0m", 2)), extendedKey(scan::right));
  // The neighbours of a and z, and PC characters above 127 (an accented letter), stay.
  EXPECT_EQ(asciiUpper(";{`@[\x82\xe1"), ";{`@[\x82\xe1");
  EXPECT_EQ(asciiUpper('q'), 'Q');
  EXPECT_EQ(asciiUpper('Q'), 'Q');
}

TEST(AsciiText, BlanksAreSpaceTabAndTheLineEnds) {
  for (char c : std::string(" \t\r\n")) EXPECT_TRUE(isBlankOrLineEnd(c)) << int(c);
  for (char c : std::string("\v\fa0,;\0", 7)) EXPECT_FALSE(isBlankOrLineEnd(c)) << int(c);
}

}  // namespace
}  // namespace dq
