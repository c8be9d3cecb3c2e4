/*
 * Converts between UTF-8 bytes and code points, one at a time in each direction. Decoding takes
 * the length and the allowed range of the second byte from the lead byte, then adds six bits for
 * each following byte; appending picks the length from the size of the code point.
 */
#include "platform/text/utf8.h"

#include <cstdint>

namespace dq {

Utf8Step decodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Utf8Step::Result::complete, lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  // The range the second byte must lie in: it rules out overlong forms (E0, F0),
  // surrogates (ED) and code points beyond U+10FFFF (F4).
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    // Leads 80 to C1 and F5 to FF end here: continuation bytes, overlong two-byte forms and values
    // that are too large. The default result is invalid.
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The end is tested only after the earlier bytes have passed, so E0 A0 is incomplete but E0 80
    // is invalid.
    if (i >= bytes.size()) return {Utf8Step::Result::incomplete, 0, 0};
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    const std::uint8_t low = i == 1 ? secondLow : 0x80;
    const std::uint8_t high = i == 1 ? secondHigh : 0xBF;
    if (b < low || b > high) return {};
    // For E2 82 AC, cp goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Step::Result::complete, cp, length};
}

void appendUtf8(std::string& out, char32_t codePoint) {
  const auto cp = static_cast<std::uint32_t>(codePoint);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead, the low six bits 0x29 into the second
    // byte.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace dq
