/*
 * Encodes samples as the block the simulated digitizer sends, appending each part in wire order so
 * that the checksum can be taken over the string built so far.
 */
#include "sim/waveform_block.h"

namespace dq {

std::uint8_t blockChecksum(std::string_view countAndDataBytes) {
  unsigned sum = 0;
  for (char c : countAndDataBytes) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>((256u - (sum & 0xFFu)) & 0xFFu);
}

std::string encodeWaveformBlock(std::span<const std::int16_t> samples) {
  constexpr unsigned count = kBlockDataBytes + 1;
  std::string block;
  block.reserve(kBlockBytes);
  block += '%';
  block += static_cast<char>((count >> 8) & 0xFF);
  block += static_cast<char>(count & 0xFF);
  for (std::size_t k = 0; k < kBlockDataBytes / 2; ++k) {
    // Missing samples go out as zeros and surplus ones are dropped, so the length stays fixed.
    const auto v = static_cast<std::uint16_t>(k < samples.size() ? samples[k] : 0);
    block += static_cast<char>(v >> 8);
    block += static_cast<char>(v & 0xFF);
  }
  // Skips the "%".
  block += static_cast<char>(blockChecksum(std::string_view(block).substr(1)));
  block += '\n';
  return block;
}

}  // namespace dq
