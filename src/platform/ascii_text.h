#pragma once
// Letters and blanks of ASCII text, the same in every locale: the upper case of a to z (the
// only letters DOS names, typed answers, keys and instrument messages fold), and the blanks
// around numbers and between the parts of an instrument message.
#include <string>
#include <string_view>

namespace dq {

// a..z as A..Z; every other byte as it is.
inline char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

// Space, tab, carriage return or line feed.
inline bool isBlankOrLineEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace dq
