#pragma once
// Builds the bytes that bring a terminal from what it shows to what the screen model holds:
// only the cells that changed, with as few cursor moves and colour changes as possible.
// Pure: the caller writes the bytes (in one write) and keeps the TerminalScreen between frames.
#include <array>
#include <cstdint>
#include <string>

#include "platform/screen_model.h"

namespace dq {

inline constexpr int kCellCount = kRows * kColumns;

// One terminal cell: the glyph shown and its colours (palette indices 0..15).
struct TerminalCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = kTextColour;
  std::uint8_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

using TerminalGrid = std::array<TerminalCell, kCellCount>;
using TextCellMask = std::array<bool, kCellCount>;

// What the terminal shows, as far as the frames sent tell.
struct TerminalScreen {
  bool valid = false;  // false: unknown, the next frame clears and redraws everything
  TerminalGrid cells{};
  int cursorRow = 0;  // 1-based; 0 = unknown (after a wrap, say)
  int cursorColumn = 0;
  int foreground = -1;  // colours set by the last SGR; -1 = unknown
  int background = -1;
  bool cursorVisible = false;
  int terminalColumns = kColumns;  // the terminal's width: at 80 a write in column 80 wraps late
};

// The picture part of a graphics-mode frame. The cell part of the frame writes the text
// cells; a picture fills the rest, either as characters (fillCells) or as an image sent
// before the cells are written (appendImage), so that text written afterwards lies on top.
class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;
  // Sets the glyphs and colours of cells that hold no text (character-cell pictures).
  virtual void fillCells(const ScreenModel& screen, const TextCellMask& textCells,
                         TerminalGrid& desired) = 0;
  // Appends the image bytes for what changed since the last frame (everything when full).
  // A picture that covers cells with pixels marks them in shown.cells as unknown (glyph 0)
  // so that their text is written again after the image.
  virtual void appendImage(const ScreenModel& screen, const TextCellMask& textCells, bool full,
                           TerminalScreen& shown, std::string& out) = 0;
  // The terminal lost the picture (screen cleared, alternate screen left).
  virtual void forget() = 0;
};

// The cells of the graphics screen that hold text (the rest belongs to the picture).
TextCellMask textCells(const ScreenModel& screen);
// The terminal cells the model asks for (without a picture: blank where no text is).
TerminalGrid desiredCells(const ScreenModel& screen, const TextCellMask& textCells);

// Appends the bytes of one frame and updates shown to match. picture may be null.
void appendFrame(const ScreenModel& screen, TerminalPicture* picture, TerminalScreen& shown,
                 std::string& out);

// The SGR parameters of a palette colour as foreground or background (16-colour SGR).
int sgrForeground(std::uint8_t colour);
int sgrBackground(std::uint8_t colour);

}  // namespace dq
