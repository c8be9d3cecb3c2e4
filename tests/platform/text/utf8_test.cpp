// UTF-8 decoding and encoding: every code point comes back from its encoding; ill-formed
// sequences are invalid at the byte that breaks them, and only a prefix of a well-formed
// sequence is incomplete.
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dq {
namespace {

TEST(Utf8, EveryCodePointComesBackFromItsEncoding) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string bytes;
    appendUtf8(bytes, cp);
    const std::size_t expected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(bytes.size(), expected) << std::hex << static_cast<std::uint32_t>(cp);
    const Utf8Step step = decodeUtf8(bytes + "x");
    ASSERT_EQ(step.result, Utf8Step::Result::complete)
        << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(static_cast<std::uint32_t>(step.codePoint), static_cast<std::uint32_t>(cp));
    ASSERT_EQ(step.length, expected);
    // Every proper prefix may still become this sequence.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
      ASSERT_EQ(decodeUtf8(bytes.substr(0, n)).result, Utf8Step::Result::incomplete)
          << std::hex << static_cast<std::uint32_t>(cp) << " prefix " << n;
    }
  }
}

TEST(Utf8, DecodesCharactersAndRefusesWhatIsNotOne) {
  using R = Utf8Step::Result;
  struct Case {
    std::string_view bytes;
    R result;
    char32_t codePoint;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", R::complete, U'A', 1},
      {"\xC3\xA9x", R::complete, U'\u00E9', 2},
      {"\xE2\x82\xAC", R::complete, U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", R::complete, U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", R::complete, U'\U0010FFFF', 4},
      {"\xEF\xBB\xBF", R::complete, U'\uFEFF', 3},
      {"\xC0\x80", R::invalid, 0, 0},      // overlong NUL
      {"\xC1\xBF", R::invalid, 0, 0},      // overlong
      {"\xE0\x80\x80", R::invalid, 0, 0},  // overlong three bytes, told at the second
      {"\xE0\x9F\xBF", R::invalid, 0, 0},
      {"\xF0\x8F\xBF\xBF", R::invalid, 0, 0},  // overlong four bytes
      {"\xED\xA0\x80", R::invalid, 0, 0},      // a surrogate half
      {"\xF4\x90\x80\x80", R::invalid, 0, 0},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", R::invalid, 0, 0},  // no such lead byte
      {"\xFF", R::invalid, 0, 0},
      {"\x80", R::invalid, 0, 0},  // a stray continuation byte
      {"\xC3(", R::invalid, 0, 0},
      {"\xE2\x82"
       "A",
       R::invalid, 0, 0},                 // broken by the third byte
      {"\xE2\x82", R::incomplete, 0, 0},  // cut short: more may follow
      {"\xF0\x9F\x98", R::incomplete, 0, 0},
      {"\xF4\x8F", R::incomplete, 0, 0},
      {"\xC3", R::incomplete, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Utf8Step got = decodeUtf8(c.bytes);
    EXPECT_EQ(got.result, c.result);
    if (c.result == R::complete) {
      EXPECT_EQ(got.length, c.length);
      EXPECT_EQ(static_cast<std::uint32_t>(got.codePoint), static_cast<std::uint32_t>(c.codePoint));
    }
  }
}

}  // namespace
}  // namespace dq
