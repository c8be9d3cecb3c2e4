#pragma once
// The 8x14 glyphs of the PC character set: 14 rows of 8 pixels per code, bit 7 leftmost.
#include <array>
#include <cstdint>

namespace dq {

using Glyph8x14 = std::array<std::uint8_t, 14>;
extern const std::array<Glyph8x14, 256> kFont8x14;

}  // namespace dq
