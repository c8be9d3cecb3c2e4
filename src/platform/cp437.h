#pragma once
// The PC character set (code page 437) as Unicode: every code 0..255 has a visible glyph,
// the control codes 1..31 and 127 included (the arrows at 24..27, the house at 127).
#include <cstdint>
#include <optional>
#include <string>

namespace dq {

// The Unicode code point shown for a PC character code. Code 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t code);
// Appends the UTF-8 bytes of the glyph of a PC character code.
void appendCp437AsUtf8(std::uint8_t code, std::string& out);
// The PC character code whose glyph is the given code point, if there is one.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace dq
