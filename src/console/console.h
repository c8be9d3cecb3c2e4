#pragma once
// The console services: the 80x25 screen, key polling, the clock and the waits, on top of
// the screen model and whichever presenter shows it.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_notice.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/screen_model.h"
#include "platform/signals/cancellation.h"

namespace dq {

struct Console {
  Console() = default;
  Console(const Console&) = delete;  // clock may point into this console
  Console& operator=(const Console&) = delete;

  ScreenModel screen;
  Keyboard keyboard;
  Presenter* presenter = nullptr;  // null: nothing is shown and no keys come
  SystemClock hostClock;
  Clock* clock = &hostClock;                           // tests put a manual clock here
  std::uint64_t presentedVersion = ~std::uint64_t{0};  // screen version last shown
  ScreenNotice notice;                                 // the notice shown until the next key
  ScreenNotice momentNotice;                           // the notice shown for a moment (F12)
  // The request to stop that ends the pauses (and the waits built on them) at once; the
  // presenter's own waits wake on it too. Null: none comes.
  const Cancellation* stop = nullptr;
  // The interactive program: an active stop ends the program (ProgramEnd, exit status 1,
  // no farewell) where it would next wait for the operator, since no one is left to end
  // the action; its runner tells the exit status from the stop's reason.
  bool stopEndsProgram = false;
};

// A stop was asked for: a pause ends at once, and a wait for completion ends as on Esc.
bool stopAsked(const Console& console);

// Screen output.
void setTextMode(Console& console);
void clearScreen(Console& console);
void printLine(Console& console, std::string_view text);
void printText(Console& console, std::string_view text);
void locateCursor(Console& console, int row, int column);
void beep(Console& console);
// Shows pending screen changes; cheap when nothing changed.
void refresh(Console& console);

// Keyboard. pollKey never waits: the oldest waiting key text, or "" when none. Handing
// out a key takes away a notice on the screen (showNotice).
std::string pollKey(Console& console);
// Sleeps until a key is waiting or the given seconds pass (negative: until a key).
// Ends the program as Ctrl+C does when the display was closed. Without a presenter no
// key can come: a wait for a key then ends the program (status 1) instead of hanging.
void waitForInput(Console& console, double seconds);
// Sleeps the given seconds, or less when a stop is asked for; keys typed meanwhile are
// kept for later.
void sleepKeepingKeys(Console& console, double seconds);
// Sleeps until another key arrives or the given seconds pass, also while keys are already
// waiting (0: only collects the keys typed so far). Keys stay in the buffer.
void waitForMoreInput(Console& console, double seconds);
// Throws ProgramEnd for "*Break*" (exit status 130), after emptying the keyboard.
[[noreturn]] void breakProgram(Console& console);

// Clock.
float secondsSinceMidnight(Console& console);
// The calendar time, seconds since 1970-01-01T00:00:00Z.
std::int64_t utcSeconds(Console& console);
std::int64_t utcMilliseconds(Console& console);

}  // namespace dq
