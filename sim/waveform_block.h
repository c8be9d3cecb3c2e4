#pragma once
// The DQ2270's binary waveform block: "%", the byte count of data and checksum (1025) high
// byte first, 512 two's-complement samples high byte first, a checksum and a LF.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dq {

inline constexpr std::size_t kBlockHeaderBytes = 3;
inline constexpr std::size_t kBlockDataBytes = 1024;
inline constexpr std::size_t kBlockBytes = kBlockHeaderBytes + kBlockDataBytes + 2;

// The two's complement of the byte sum, modulo 256.
std::uint8_t blockChecksum(std::string_view countAndDataBytes);

// The whole block for 512 samples (1029 bytes).
std::string encodeWaveformBlock(std::span<const std::int16_t> samples);

}  // namespace dq
