// Bytes the terminal presenter sends: a full menu redraw, one typed character, and graph
// frames (whole and one cursor step) for each picture kind. Counters: bytes per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/pictures/terminal_pictures.h"
#include "platform/terminal/terminal_frame.h"

namespace dq {
namespace {

// Builds a text menu and a graph in memory, passes them to appendFrame and reports the length of
// the string it fills. The TerminalScreen handed along sets what is measured: a fresh one gives a
// whole frame, one kept from the call before gives the step from that frame. The loops overwrite
// their byte counts, so a counter shows the last iteration's frame, not a sum or a mean.
ScreenModel menuScreen() {
  ScreenModel screen;
  putText(screen, "                         *** DQ2270 MAIN MENU ***");
  lineEnd(screen);
  lineEnd(screen);
  const char* entries[] = {"Store/Recall DQ2270/Vert & Timebase pluggin settings",
                           "Serial poll",
                           "Initialize DQ22 (defect removal)",
                           "Enable/Disable ground reference",
                           "Acquire ATC waveform to memory",
                           "Acquire averaged waveform to memory",
                           "Graph waveform from memory with cursor measurements",
                           "DOS Shell",
                           "View/Edit program defaults",
                           "Exit program"};
  int n = 1;
  for (const char* entry : entries) {
    // Numbers below 10 get a leading space so that the dots line up with the one in "10.".
    putText(screen, (n < 10 ? " " : "") + std::to_string(n) + ". " + entry);
    lineEnd(screen);
    ++n;
  }
  lineEnd(screen);
  lineEnd(screen);
  putText(screen, "Enter choice (1 to 10): ? ");
  screen.lineEditing = true;
  return screen;
}

// A graph-like screen: a frame, a grid of dots, a sine trace, labels and a cursor line.
ScreenModel graphScreen(int cursorX) {
  ScreenModel screen;
  setGraphicsMode(screen);
  screen.colour = 15;
  putText(screen, "mV       CRSR1: 200             CRSR2: 197.655         DELTA:-2.343");
  for (int x = 64; x < 600; ++x) {
    screen.pixel(x, 28) = 7;
    screen.pixel(x, 322) = 7;
    // The sine swings between y 55 and 295, so the trace stays inside the frame's rows 28 to 322.
    const double y = 175 + 120 * std::sin((x - 64) / 60.0);
    screen.pixel(x, static_cast<int>(y)) = 14;
  }
  // The sides are drawn after the trace and win where they meet: at x 64 the trace's pixel at y
  // 175 turns from 14 to 7.
  for (int y = 28; y <= 322; ++y) {
    screen.pixel(64, y) = 7;
    screen.pixel(599, y) = 7;
    if (y % 3 == 0) screen.pixel(cursorX, y) = 12;
  }
  ++screen.version;
  return screen;
}

void fullMenu(benchmark::State& state) {
  const ScreenModel screen = menuScreen();
  std::size_t bytes = 0;
  for (auto _ : state) {
    TerminalScreen shown;
    std::string out;
    appendFrame(screen, nullptr, shown, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(fullMenu);

void oneTypedCharacter(benchmark::State& state) {
  ScreenModel screen = menuScreen();
  TerminalScreen shown;
  std::string out;
  appendFrame(screen, nullptr, shown, out);
  std::size_t bytes = 0;
  int k = 0;
  for (auto _ : state) {
    putCharacter(screen, static_cast<std::uint8_t>('0' + (k++ % 10)));
    // The prompt is 26 characters long on row 15, so typing starts at column 27. After 44 digits,
    // in columns 27 to 70, the cursor returns there. Since 44 is no multiple of 10, the next pass
    // puts different digits over the old ones (column 27 gets 0, then 4), and a frame still has a
    // changed character.
    if (screen.cursorColumn > 70) locateCursor(screen, 15, 27);
    out.clear();
    appendFrame(screen, nullptr, shown, out);
    bytes = out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(oneTypedCharacter);

void graphFrames(benchmark::State& state, PictureKind kind, bool kittyEdits) {
  auto picture = makeTerminalPicture(kind, CellSize{8, 17}, kittyEdits);
  std::size_t wholeBytes = 0;
  std::size_t stepBytes = 0;
  for (auto _ : state) {
    TerminalScreen shown;
    std::string out;
    appendFrame(graphScreen(200), picture.get(), shown, out);
    wholeBytes = out.size();
    // Emptied so that the step does not count the whole frame's bytes; shown is kept, because the
    // step is measured from the screen with the cursor at 200.
    out.clear();
    appendFrame(graphScreen(204), picture.get(), shown, out);
    stepBytes = out.size();
  }
  state.counters["whole"] = static_cast<double>(wholeBytes);
  state.counters["cursorStep"] = static_cast<double>(stepBytes);
}
BENCHMARK_CAPTURE(graphFrames, cells, PictureKind::cells, false);
BENCHMARK_CAPTURE(graphFrames, sixel, PictureKind::sixel, false);
BENCHMARK_CAPTURE(graphFrames, kitty, PictureKind::kitty, true);
// A terminal that shows kitty images but ignores frame edits: every change replaces it.
BENCHMARK_CAPTURE(graphFrames, kittyReplaced, PictureKind::kitty, false);

}  // namespace
}  // namespace dq

BENCHMARK_MAIN();
