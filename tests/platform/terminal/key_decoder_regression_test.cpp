// Inputs found by fuzz/key_decoder_fuzz.cpp: how bytes are split into reads must not change
// the keys they decode to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace dq {
namespace {

// The key texts ("<F12>" for the screenshot key) of bytes fed in reads of pieceSize bytes.
std::vector<std::string> decodeInPieces(const std::string& bytes, std::size_t pieceSize) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  const auto add = [&](const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) keys.push_back(e.kind == KeyEventKind::key ? e.text : "<F12>");
  };
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    add(decoder.feed(std::string_view(bytes).substr(at, pieceSize)));
  }
  add(decoder.flush());
  return keys;
}

// A CSI or SS3 sequence with more parameter bytes than a key ever has (or a string sequence
// longer than the decoder keeps) is dropped as line noise once the limit is passed. Unless
// the decoder goes on dropping the rest of that sequence, the bytes fed at once decode (here
// to Delete, then "x") while the same bytes fed in small reads come out as typed digits, "~"
// and "x".
// Disabled until the key decoder drops a runaway sequence the same way however it arrives.
TEST(KeyDecoderRegression, RunawaySequenceGivesTheSameKeysHoweverItIsSplit) {
  const std::vector<std::string> inputs = {
      "\x1b[" + std::string(70, '0') + "3~x",
      "\x1b[" + std::string(63, '0') + "3~x",  // within the limit: Delete, then "x"
      "\x1bO" + std::string(70, '2') + "Px",
      "\x1b[" + std::string(200, '1') + "a",
      // A string sequence (APC, OSC, ...) longer than the decoder keeps, then a typed "x".
      "\x1b_G" + std::string(5000, 'A') + "\x1b\\x",
  };
  for (const std::string& bytes : inputs) {
    const std::vector<std::string> whole = decodeInPieces(bytes, bytes.size());
    for (std::size_t piece : {1u, 2u, 7u, 64u, 65u, 4096u}) {
      EXPECT_EQ(decodeInPieces(bytes, piece), whole)
          << bytes.size() << " bytes in reads of " << piece;
    }
  }
}

}  // namespace
}  // namespace dq
