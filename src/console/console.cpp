#include "console/console.h"

#include <algorithm>
#include <cmath>

#include "console/program_end.h"

namespace dq {

void setTextMode(Console& console) {
  if (console.screen.mode != ScreenMode::text) dropNotice(console);
  setTextMode(console.screen);
}

void clearScreen(Console& console) {
  dropNotice(console);
  clearScreen(console.screen);
}

void printLine(Console& console, std::string_view text) {
  putText(console.screen, text);
  lineEnd(console.screen);
}

void printText(Console& console, std::string_view text) {
  putText(console.screen, text);
}

void locateCursor(Console& console, int row, int column) {
  locateCursor(console.screen, row, column);
}

void beep(Console& console) {
  if (console.presenter != nullptr) console.presenter->beep();
}

void refresh(Console& console) {
  if (console.presenter == nullptr) return;
  if (console.presentedVersion == console.screen.version) return;
  console.presenter->present(console.screen);
  console.presentedVersion = console.screen.version;
}

namespace {

void checkClosed(Console& console) {
  if (console.keyboard.closeRequested) breakProgram(console);
  if (console.stopEndsProgram && stopAsked(console)) throw ProgramEnd{1, ""};
}

int toMilliseconds(double seconds) {
  if (seconds < 0) return -1;
  const double ms = std::ceil(seconds * 1000.0);
  return ms > 2'000'000'000.0 ? 2'000'000'000 : static_cast<int>(ms);
}

// A presenter wait of ms (-1: no limit), cut short where a notice goes by itself sooner.
int noticeBound(const Console& console, int ms) {
  const int notice = msUntilNoticeGoes(console);
  if (notice < 0) return ms;
  return ms < 0 ? notice : std::min(ms, notice);
}

// Shows the screen, a notice whose time is over taken away first.
void showScreen(Console& console) {
  expireNotice(console);
  refresh(console);
}

// Waits on the presenter for keys for the seconds (negative: no limit), cut short where a
// notice goes by itself sooner; a display closed or a stop that ends the program meanwhile
// ends it.
void presenterWait(Console& console, double seconds) {
  console.presenter->waitForInput(console.keyboard, noticeBound(console, toMilliseconds(seconds)));
  checkClosed(console);
}

}  // namespace

std::string pollKey(Console& console) {
  expireNotice(console);
  if (console.keyboard.keys.empty() && console.presenter != nullptr) {
    refresh(console);
    console.presenter->waitForInput(console.keyboard, 0);
  }
  checkClosed(console);
  if (console.keyboard.keys.empty()) return {};
  std::string key = std::move(console.keyboard.keys.front());
  console.keyboard.keys.pop_front();
  dismissNotice(console);
  return key;
}

void waitForInput(Console& console, double seconds) {
  checkClosed(console);
  if (!console.keyboard.keys.empty()) return;
  if (console.presenter == nullptr) {
    if (seconds < 0) throw ProgramEnd{1, ""};
    console.clock->sleep(seconds);
    return;
  }
  // A notice that goes by itself ends the wait early: the callers wait again.
  showScreen(console);
  presenterWait(console, seconds);
}

bool stopAsked(const Console& console) {
  return console.stop != nullptr && console.stop->active();
}

void sleepKeepingKeys(Console& console, double seconds) {
  checkClosed(console);
  if (stopAsked(console)) return;
  if (console.presenter == nullptr) {
    console.clock->sleep(seconds);
    return;
  }
  const double end = console.clock->monotonicSeconds() + seconds;
  for (;;) {
    showScreen(console);
    // The time left is read once the screen is shown: a slow display does not lengthen
    // the pause.
    const double left = end - console.clock->monotonicSeconds();
    if (left <= 0 || stopAsked(console)) return;
    presenterWait(console, left);
  }
}

void waitForMoreInput(Console& console, double seconds) {
  checkClosed(console);
  if (console.presenter == nullptr) {
    console.clock->sleep(seconds);
    return;
  }
  showScreen(console);
  presenterWait(console, seconds);
}

void breakProgram(Console& console) {
  console.keyboard.keys.clear();
  console.screen.lineEditing = false;
  printLine(console, "*Break*");
  refresh(console);
  throw ProgramEnd{130, "*Break*"};
}

float secondsSinceMidnight(Console& console) {
  return console.clock->secondsSinceMidnight();
}

std::int64_t utcSeconds(Console& console) {
  return console.clock->utcSeconds();
}

std::int64_t utcMilliseconds(Console& console) {
  return console.clock->utcMilliseconds();
}

}  // namespace dq
