/*
 * Turns palette images into sixel strings, either complete or limited to what differs from an
 * earlier image. sixelPatch clips the cells, converts them to a pixel rectangle, scales the
 * framebuffer to it and passes the result to encodeSixel. That emits the colour registers first
 * and then the bands from top to bottom, overlaying one pass per colour within a band. No state is
 * kept between calls, so the caller has to supply the earlier framebuffer.
 */
#include "platform/pictures/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/palette.h"

namespace dq {
namespace {

constexpr int kBandHeight = 6;
constexpr int kColours = 16;

void appendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

int percent(std::uint8_t channel) {
  // Adding 127 rounds to the nearest percent: 170 gives 17127 / 255 = 67, where plain division
  // would give 66.
  return (channel * 100 + 127) / 255;
}

// A run of n equal sixel characters: "!n" and the character once it is shorter.
void appendRun(std::string& out, char sixel, int n) {
  // "!3" plus the character is as long as three plain characters, so counting pays only from 4 on.
  if (n >= 4) {
    out += '!';
    appendNumber(out, n);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(n), sixel);
  }
}

// One colour's pass over a band: the sixel characters of its columns, trailing empty
// columns left out.
void appendPass(std::string& out, const std::uint8_t* columns, int width) {
  // Empty columns paint nothing, so the pass can stop after its last set one.
  int end = width;
  while (end > 0 && columns[end - 1] == 0) --end;
  for (int x = 0; x < end;) {
    const std::uint8_t bits = columns[x];
    int n = 1;
    while (x + n < end && columns[x + n] == bits) ++n;
    // The six bits map to the characters '?' (none set) to '~' (all set); rows 0 and 2 give 5,
    // which is 'D'.
    appendRun(out, static_cast<char>(0x3F + bits), n);
    x += n;
  }
}

}  // namespace

int sixelBandedHeight(int height) {
  // Rounds up to a multiple of 6: 350 becomes 355 / 6 * 6 = 354, and zero or less becomes 0.
  return (std::max(height, 0) + kBandHeight - 1) / kBandHeight * kBandHeight;
}

std::string encodeSixel(const IndexedImage& image, const IndexedImage* previous) {
  const int width = image.width;
  const int height = image.height;
  // Pixels are compared by index, which has meaning only between images of equal size; otherwise
  // everything is written.
  if (previous != nullptr && (previous->width != width || previous->height != height)) {
    previous = nullptr;
  }
  auto written = [&](std::size_t i) {
    return previous == nullptr || previous->pixels[i] != image.pixels[i];
  };

  std::array<bool, kColours> used{};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (written(i)) used[image.pixels[i] & 0x0F] = true;
  }

  std::string out = "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);
  for (int c = 0; c < kColours; ++c) {
    if (!used[c]) continue;
    out += '#';
    appendNumber(out, c);
    out += ";2;";
    appendNumber(out, percent(kPalette[c].r));
    out += ';';
    appendNumber(out, percent(kPalette[c].g));
    out += ';';
    appendNumber(out, percent(kPalette[c].b));
  }

  // bits[c * width + x]: the sixel of colour c in column x of the current band.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kColours) * std::max(width, 0));
  for (int top = 0; top < height; top += kBandHeight) {
    // A band with nothing to write still needs its '-', or later bands would move up; those left
    // at the end are stripped after the loop.
    if (top > 0) out += '-';
    // The buffer is shared by the bands and filled with OR, so the last band's bits must go first.
    std::fill(bits.begin(), bits.end(), std::uint8_t{0});
    std::array<bool, kColours> present{};
    // The last band may be short: at height 350 it starts at 348 and has 2 rows.
    const int rows = std::min(kBandHeight, height - top);
    for (int dy = 0; dy < rows; ++dy) {
      const std::size_t rowStart = static_cast<std::size_t>(top + dy) * width;
      for (int x = 0; x < width; ++x) {
        if (!written(rowStart + x)) continue;
        const int c = image.pixels[rowStart + x] & 0x0F;
        bits[static_cast<std::size_t>(c) * width + x] |= static_cast<std::uint8_t>(1u << dy);
        present[c] = true;
      }
    }
    bool firstPass = true;
    for (int c = 0; c < kColours; ++c) {
      if (!present[c]) continue;
      // '$' returns to the left edge of the same band, so the next colour is laid over this one.
      if (!firstPass) out += '$';
      firstPass = false;
      out += '#';
      appendNumber(out, c);
      appendPass(out, bits.data() + static_cast<std::size_t>(c) * width, width);
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  out += "\x1b\\";
  return out;
}

CellRect sixelCellsOffLastLine(CellRect cells, int terminalRows, int graphTop) {
  cells = clipCells(cells);
  const int rowOnLastLine = terminalRows - 1 - graphTop;
  // With 25 lines and graphTop 0, a patch of rows 0 to 24 keeps 24 rows; one starting at row 24
  // keeps none.
  cells.rows = std::clamp(rowOnLastLine - cells.row, 0, cells.rows);
  return cells;
}

SixelPatch sixelPatch(const Framebuffer& current, const Framebuffer* previous, CellSize cell,
                      CellRect cells, SixelRows rows) {
  SixelPatch patch;
  patch.cells = clipCells(cells);
  patch.pixels = cellPixels(patch.cells, cell);
  if (patch.cells.empty()) return patch;
  if (rows == SixelRows::wholeBands) {
    const PixelRect whole = picturePixels(cell);
    patch.pixels.height =
        std::min(sixelBandedHeight(patch.pixels.height), whole.height - patch.pixels.y);
  }
  const IndexedImage image = scalePixels(current, cell, patch.pixels);
  if (previous == nullptr) {
    patch.bytes = encodeSixel(image);
    return patch;
  }
  const IndexedImage before = scalePixels(*previous, cell, patch.pixels);
  // Checked here because encodeSixel would still return a header and terminator for an unchanged
  // image, and bytes must then be empty.
  if (before.pixels == image.pixels) return patch;
  patch.bytes = encodeSixel(image, &before);
  return patch;
}

}  // namespace dq
