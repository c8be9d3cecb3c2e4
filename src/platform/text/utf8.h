#pragma once
// UTF-8 as the program reads it (typed keys from a terminal or a window, waveform files) and
// writes it (terminal frames, character-cell pictures, texts for other programs): one code
// point decoded at the front of some bytes, and one code point appended. Only well-formed
// sequences decode: no overlong forms, surrogates or code points beyond U+10FFFF, so that a
// decoded text encodes back to the same bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace dq {

struct Utf8Step {
  enum class Result {
    complete,    // codePoint in the first `length` bytes
    incomplete,  // the bytes so far begin a sequence that more bytes may complete
    invalid,     // the first byte begins no sequence, or a later one breaks it
  };
  Result result = Result::invalid;
  char32_t codePoint = 0;
  std::size_t length = 0;  // bytes of the sequence (complete only)
};

// The code point at the front of bytes (which is not empty). A sequence is incomplete only
// while every byte so far may still be part of a well-formed one, so the answer for a
// prefix never contradicts the answer for the whole.
Utf8Step decodeUtf8(std::string_view bytes);

// The code point (at most U+10FFFF) as UTF-8 at the end of out.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace dq
