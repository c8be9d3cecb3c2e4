/*
 * Checks the two-way mapping between PC character codes and Unicode, with sample glyphs, a sweep
 * of the codes through both directions, and code points outside the one-to-one map.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dq {
namespace {

TEST(Cp437, ShowsPcGlyphsIncludingControlCodes) {
  struct {
    int code;
    const char* utf8;
  } cases[] = {
      {'A', "A"},       {1, "\u263A"},    {24, "\u2191"},   {25, "\u2193"},   {26, "\u2192"},
      {27, "\u2190"},   {127, "\u2302"},  {0x81, "\u00FC"}, {0xB3, "\u2502"}, {0xC9, "\u2554"},
      {0xDB, "\u2588"}, {0xE6, "\u00B5"}, {0xF8, "\u00B0"}, {0xFE, "\u25A0"}, {0, " "},
  };
  for (const auto& c : cases) {
    std::string out;
    appendCp437AsUtf8(static_cast<std::uint8_t>(c.code), out);
    EXPECT_EQ(out, c.utf8) << c.code;
  }
}

TEST(Cp437, EveryCodeFromOneUpHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  // Code 0 shows as a space, just as code 32 does, so a sweep from 0 would meet a duplicate glyph.
  for (int code = 1; code < 256; ++code) {
    const char32_t cp = cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph for " << code;
    // Unicode keeps 0x00 to 0x1F and 0x7F to 0x9F for control characters, which have no glyph.
    EXPECT_TRUE(cp >= 0x20 && (cp < 0x7F || cp >= 0xA0)) << "control character shown for " << code;
    EXPECT_EQ(unicodeToCp437(cp), static_cast<std::uint8_t>(code)) << code;
  }
}

TEST(Cp437, UnknownCodePointHasNoPcCode) {
  EXPECT_FALSE(unicodeToCp437(U'\u20AC').has_value());  // euro sign
  EXPECT_EQ(unicodeToCp437(U'\u03BC'), 0xE6);           // Greek mu for the micro sign
}

}  // namespace
}  // namespace dq
