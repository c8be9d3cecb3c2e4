// A text frame that looks only at the rows changed since the last frame must send the
// same bytes as a frame that compares every cell with what the terminal shows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/screen_model.h"
#include "platform/terminal/terminal_frame.h"

namespace dq {
namespace {

// One random edit of the kinds the console makes: text anywhere (in any colour, which the
// text screen does not show), line ends that scroll, clears, the typed-line cursor, and
// now and then a spell on the graphics screen.
void edit(ScreenModel& screen, std::mt19937& random) {
  switch (random() % 8) {
    case 0:
    case 1:
    case 2:
      locateCursor(screen, 1 + static_cast<int>(random() % kRows),
                   1 + static_cast<int>(random() % kColumns));
      screen.colour = static_cast<std::uint8_t>(random() % 16);
      putCharacter(screen, static_cast<std::uint8_t>(random() % 256));
      break;
    case 3:
      putText(screen, ".");  // the completion wait's dot
      break;
    case 4:
      locateCursor(screen, kRows, 1 + static_cast<int>(random() % kColumns));
      putText(screen, "x");
      lineEnd(screen);  // scrolls every row up
      break;
    case 5:
      screen.lineEditing = !screen.lineEditing;
      break;
    case 6:
      if (random() % 10 == 0) clearScreen(screen);
      break;
    case 7:
      if (screen.mode == ScreenMode::graphics) {
        setTextMode(screen);
      } else if (random() % 12 == 0) {
        setGraphicsMode(screen);
      }
      break;
  }
}

TEST(TerminalFrame, RowsChangedSinceTheLastFrameGiveTheBytesOfAWholeFrame) {
  for (const ColourDepth depth :
       {ColourDepth::basic, ColourDepth::indexed256, ColourDepth::direct}) {
    SCOPED_TRACE(static_cast<int>(depth));
    std::mt19937 random(2270 + static_cast<unsigned>(depth));
    ScreenModel screen;
    TerminalScreen byRows;
    byRows.graphicsColours = depth;
    TerminalScreen whole = byRows;
    int rowFrames = 0;
    for (int frame = 0; frame < 400; ++frame) {
      const int edits = static_cast<int>(random() % 4);
      for (int k = 0; k < edits; ++k) edit(screen, random);
      rowFrames += byRows.textDrawnKnown && byRows.valid && screen.mode == ScreenMode::text;
      std::string rowBytes;
      appendFrame(screen, nullptr, byRows, rowBytes);
      whole.textDrawnKnown = false;  // compares every cell
      std::string wholeBytes;
      appendFrame(screen, nullptr, whole, wholeBytes);
      ASSERT_EQ(rowBytes, wholeBytes) << "frame " << frame;
      ASSERT_TRUE(byRows.cells == whole.cells) << "frame " << frame;
    }
    EXPECT_GT(rowFrames, 200) << "most frames were to take the changed rows only";
  }
}

}  // namespace
}  // namespace dq
