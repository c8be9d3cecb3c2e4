#include "platform/pictures/terminal_pictures.h"

#include <vector>

#include "platform/pictures/cell_picture.h"
#include "platform/pictures/kitty_encoder.h"
#include "platform/pictures/sixel_encoder.h"

namespace dq {
namespace {

// Braille or block characters in the cells that hold no text.
class CellsPicture final : public TerminalPicture {
 public:
  bool drawsCells() const override { return true; }
  void fillCells(const ScreenModel& screen, const TextCellMask& text,
                 TerminalGrid& desired) override {
    for (int i = 0; i < kCellCount; ++i) {
      if (text[i]) continue;
      const PictureCell cell =
          pictureCell(screen.pixels, i % kColumns, i / kColumns, screen.colourRank);
      desired[i] = TerminalCell{cell.glyph, cell.colour, 0};
    }
  }
  void appendImage(const ScreenModel&, const TextCellMask&, const TextCellMask&, TerminalScreen&,
                   std::string&) override {}
  void forget() override {}
};

// Marks the text cells of a rectangle as unknown, so that the text is written again on top.
void invalidateText(const CellRect& rect, const TextCellMask& text, TerminalScreen& shown) {
  for (int r = rect.row; r < rect.row + rect.rows; ++r) {
    for (int c = rect.column; c < rect.column + rect.columns; ++c) {
      const int i = r * kColumns + c;
      if (text[i]) shown.cells[i].glyph = 0;
    }
  }
}

// Sixel: the whole picture with every pixel written, whenever any of it changed. Each sixel
// string becomes a picture of its own in the terminal, and terminals keep only so many
// (xterm 16, reusing old ones when more come): small patches layered over the picture would
// sooner or later be dropped and bring stale pixels back, while a complete picture on top
// makes every older one invisible, whichever of them the terminal drops.
class SixelPicture final : public TerminalPicture {
 public:
  explicit SixelPicture(CellSize cell) : cell_(usableCellSize(cell)) {}
  bool drawsCells() const override { return false; }
  void fillCells(const ScreenModel&, const TextCellMask&, TerminalGrid&) override {}
  void appendImage(const ScreenModel& screen, const TextCellMask& text, const TextCellMask& lost,
                   TerminalScreen& shown, std::string& out) override {
    pictureFramebuffer(screen, text, current_);
    bool anyLost = false;
    for (bool cell : lost) anyLost = anyLost || cell;
    if (haveShown_ && !anyLost && current_ == shown_) return;
    // A sixel image whose pixels reach the terminal's last line makes it scroll (xterm's
    // default): on a 25-line terminal the picture stops above row 25, which holds only the
    // time readouts and unit, written as text anyway.
    const CellRect cells = sixelCellsOffLastLine(kAllCells, shown.terminalRows);
    const SixelPatch picture = sixelPatch(current_, nullptr, cell_, cells, SixelRows::exact);
    moveTerminalCursor(1, 1, shown, out);
    out += picture.bytes;
    // After a sixel the cursor stands wherever the terminal's sixel mode puts it.
    shown.cursorRow = 0;
    shown.cursorColumn = 0;
    invalidateText(kAllCells, text, shown);
    shown_ = current_;
    haveShown_ = true;
  }
  void forget() override { haveShown_ = false; }

 private:
  CellSize cell_;
  bool haveShown_ = false;
  Framebuffer shown_{};
  Framebuffer current_{};
};

// One kitty image below the text, edited in place where it changed when the terminal
// applies frame edits, else replaced whole (the same image and placement numbers replace
// the picture without flicker).
class KittyImage final : public TerminalPicture {
 public:
  KittyImage(CellSize cell, bool edits) : cell_(usableCellSize(cell)), edits_(edits) {}
  bool drawsCells() const override { return false; }
  bool liesUnderText() const override { return true; }
  void fillCells(const ScreenModel&, const TextCellMask&, TerminalGrid&) override {}
  void appendImage(const ScreenModel& screen, const TextCellMask& text, const TextCellMask&,
                   TerminalScreen& shown, std::string& out) override {
    // The image lies below the text layer: characters written over it do not wipe it.
    pictureFramebuffer(screen, text, current_);
    if (haveShown_ && current_ == shown_) return;
    if (!haveShown_ || !edits_) {
      moveTerminalCursor(1, 1, shown, out);
      out += kittyShowFramebuffer(current_, cell_, ids_);
    } else {
      for (const CellRect& rect : changedCellRects(shown_, current_)) {
        out += kittyEditCells(shown_, current_, cell_, rect, ids_);
      }
    }
    shown_ = current_;
    haveShown_ = true;
  }
  void forget() override { haveShown_ = false; }

 private:
  CellSize cell_;
  bool edits_;
  KittyPicture ids_{};
  bool haveShown_ = false;
  Framebuffer shown_{};
  Framebuffer current_{};
};

}  // namespace

std::unique_ptr<TerminalPicture> makeTerminalPicture(PictureKind kind, CellSize cell,
                                                     bool kittyEdits) {
  switch (kind) {
    case PictureKind::sixel:
      return std::make_unique<SixelPicture>(cell);
    case PictureKind::kitty:
      return std::make_unique<KittyImage>(cell, kittyEdits);
    case PictureKind::cells:
      break;
  }
  return std::make_unique<CellsPicture>();
}

std::string pictureRestoreBytes(PictureKind kind) {
  if (kind != PictureKind::kitty) return {};
  return kittyDeleteImage(KittyPicture{});
}

}  // namespace dq
