#pragma once
// UTF-8 decoding, one character at a time, by the rules of RFC 3629: no overlong forms,
// no surrogate halves, nothing above U+10FFFF. Key input, typed window text and files read
// as UTF-8 all decode through it.
#include <cstddef>
#include <string_view>

namespace dq {

struct Utf8Character {
  char32_t codePoint = 0;
  std::size_t length = 0;   // bytes taken; 0 when the text does not begin with a character
  bool incomplete = false;  // the text ends inside a character that more bytes may complete
};

// The character at the front of the text (which is not empty).
Utf8Character decodeUtf8(std::string_view text);

}  // namespace dq
