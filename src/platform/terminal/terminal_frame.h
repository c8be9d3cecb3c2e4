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

// How the screens' colours are written. On the graphics screen the text lies on a picture
// drawn in the PC palette, and its colours must match that picture exactly: direct colour
// where the terminal has it, else the nearest of its 256-colour table. The text screens
// take the exact colours too where the terminal has direct colour, so that every screen
// shares one black; else they keep the 16 basic SGR colours of the terminal's own palette.
enum class ColourDepth {
  basic,       // SGR 30..37, 90..97 (the terminal's palette)
  indexed256,  // SGR 38;5;N with the 256-colour entries nearest to the PC palette
  direct,      // SGR 38;2;R;G;B with the PC palette itself
};

// A cell background that is the terminal's own default (SGR 49), not a palette colour: the
// cells under a kitty picture keep it, since a terminal may hide such a picture under any
// cell whose background was set (Konsole), and what the terminal's erase leaves where it
// does not fill with the colour set (no bce in terminfo).
inline constexpr std::uint8_t kDefaultBackground = 0xFF;

// One terminal cell: the glyph shown and its colours (palette indices 0..15, or
// kDefaultBackground).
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
  int terminalRows = kRows;        // its height: an image reaching the last line scrolls it
  bool imageShown = false;         // an image picture is on the screen: leaving graphics clears it
  ColourDepth graphicsColours = ColourDepth::basic;  // what the terminal can show
  bool exactColours = false;  // the colours sent since the last clear are the palette's own
  // The terminal's erase fills with the background colour set (terminfo bce); without it
  // the erased cells take the terminal's default background, and each cell that should be
  // black is written with its colour.
  bool backgroundErase = true;
  bool defaultBackground = false;  // since the last clear the cells keep the default background
  // The text screen the last frame was built from, while the terminal shows it as that
  // frame left it: the next text frame then looks only at the rows that changed since, so
  // that a wait adding one dot at a time costs one row, not the whole grid.
  bool textDrawnKnown = false;
  std::array<Cell, kCellCount> textDrawn{};
};

// The picture part of a graphics-mode frame. The cell part of the frame writes the text
// cells as characters; a picture fills the rest, either as characters (fillCells) or as an
// image. An image is sent after the cells that lost their text were blanked and before the
// text is written, so that text written afterwards lies on top of it.
class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;
  // True for pictures made of characters (fillCells), false for images (appendImage).
  virtual bool drawsCells() const = 0;
  // Sets the glyphs and colours of cells that hold no text (character-cell pictures).
  virtual void fillCells(const ScreenModel& screen, const TextCellMask& textCells,
                         TerminalGrid& desired) = 0;
  // Appends the image bytes for what changed since the last frame. lost: cells where the
  // terminal no longer shows the picture (a character was written over it); they are sent
  // again in full. An image that covers text cells marks them in shown.cells as unknown
  // (glyph 0) so that their text is written again, and sets the cursor it moved to unknown.
  virtual void appendImage(const ScreenModel& screen, const TextCellMask& textCells,
                           const TextCellMask& lost, TerminalScreen& shown, std::string& out) = 0;
  // The terminal lost the picture (screen cleared, alternate screen left or entered).
  virtual void forget() = 0;
  // True for an image that lies below the text and covers every cell of the grid: the
  // cells then keep the terminal's default background, so that no terminal hides the
  // image under them; the image itself is black where the text is.
  virtual bool liesUnderText() const { return false; }
};

// The cells of the graphics screen that hold text (the rest belongs to the picture).
TextCellMask textCells(const ScreenModel& screen);
// The terminal cells the model asks for (without a picture: blank where no text is).
TerminalGrid desiredCells(const ScreenModel& screen, const TextCellMask& textCells);

// The framebuffer as the picture shows it: text cells black, since their text is written
// as characters on top.
void pictureFramebuffer(const ScreenModel& screen, const TextCellMask& textCells,
                        std::array<std::uint8_t, kPixelWidth * kPixelHeight>& out);

// Clears the terminal to light grey on black (which also removes its pictures) and records
// that every cell is blank. exact: in the palette's own colours. defaultBackground: on the
// terminal's default background instead of black.
void clearTerminal(TerminalScreen& shown, std::string& out, bool exact = false,
                   bool defaultBackground = false);

// Moves the terminal's cursor (a no-op when it is there already).
void moveTerminalCursor(int row, int column, TerminalScreen& shown, std::string& out);

// Appends the bytes of one frame and updates shown to match. picture may be null.
void appendFrame(const ScreenModel& screen, TerminalPicture* picture, TerminalScreen& shown,
                 std::string& out);

// The SGR parameters of a palette colour as foreground or background (16-colour SGR).
int sgrForeground(std::uint8_t colour);
int sgrBackground(std::uint8_t colour);

// The SGR parameters ("31", "38;5;124", "38;2;170;0;0") of a palette colour in the depth;
// "49" for kDefaultBackground.
std::string sgrColour(std::uint8_t colour, bool background, ColourDepth depth);
// The entry of the 256-colour table (16..255: the colour cube and the grey ramp, whose
// values are fixed, unlike the first 16) nearest to a palette colour.
int nearest256(std::uint8_t colour);

}  // namespace dq
