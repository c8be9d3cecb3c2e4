#pragma once
// Letters and blanks of ASCII text, the same in every locale: the upper and lower case of a
// to z (the only letters DOS names, typed answers, keys, instrument messages and scenario
// files fold), and the blanks around numbers and between the parts of an instrument message.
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

// A..Z as a..z; every other byte as it is.
inline char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// Space, tab, carriage return or line feed.
inline bool isBlankOrLineEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace dq
