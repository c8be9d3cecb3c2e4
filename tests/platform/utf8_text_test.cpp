// UTF-8 decoding: the characters of each length, and the byte sequences that are not
// characters (overlong forms, surrogate halves, beyond U+10FFFF) or not whole yet.
#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace dq {
namespace {

TEST(Utf8Text, DecodesCharactersAndRefusesWhatIsNotOne) {
  struct Case {
    std::string_view bytes;
    char32_t codePoint;
    std::size_t length;
    bool incomplete;
  };
  const Case cases[] = {
      {"A", U'A', 1, false},
      {"\xC3\xA9x", U'\u00E9', 2, false},
      {"\xE2\x82\xAC", U'\u20AC', 3, false},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, false},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, false},
      {"\xEF\xBB\xBF", U'\uFEFF', 3, false},
      {"\xC0\x80", 0, 0, false},          // overlong NUL
      {"\xC1\xBF", 0, 0, false},          // overlong
      {"\xE0\x9F\xBF", 0, 0, false},      // overlong three bytes
      {"\xF0\x8F\xBF\xBF", 0, 0, false},  // overlong four bytes
      {"\xED\xA0\x80", 0, 0, false},      // a surrogate half
      {"\xF4\x90\x80\x80", 0, 0, false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0, false},
      {"\x80", 0, 0, false},  // a stray continuation byte
      {"\xC3(", 0, 0, false},
      {"\xE2\x82", 0, 0, true},  // cut short: more may follow
      {"\xF0\x9F\x98", 0, 0, true},
      {"\xC3", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Utf8Character got = decodeUtf8(c.bytes);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.incomplete, c.incomplete);
    if (c.length != 0) {
      EXPECT_EQ(static_cast<std::uint32_t>(got.codePoint), static_cast<std::uint32_t>(c.codePoint));
    }
  }
}

}  // namespace
}  // namespace dq
