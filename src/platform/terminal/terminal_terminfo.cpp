/*
 * Asks the terminfo library about the $TERM entry, once for key sequences and once for screen
 * properties. Both public functions load the entry with setupterm, query it by capability name and
 * then put back the terminal that was current before, because the library's queries all go through
 * the global cur_term. An unset or empty TERM, or a failed setupterm, returns the result in its
 * default state.
 */
#include "platform/terminal/terminal_terminfo.h"

#include <cstdlib>

// <term.h> defines many short macros (columns, lines, ...): it is included last, here only.
#include <term.h>

namespace dq {

std::vector<std::pair<std::string, KeyEvent>> terminfoKeySequences(int fd) {
  std::vector<std::pair<std::string, KeyEvent>> found;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return found;
  int error = 0;
  TERMINAL* previous = cur_term;
  // Passing an error pointer makes setupterm return on failure; with a null pointer it would print
  // a message and exit the program.
  if (setupterm(term, fd, &error) != 0) return found;
  struct Name {
    const char* capability;
    KeyEvent event;
  };
  const Name names[] = {
      {"kf1", extendedKeyEvent(scan::f1)},
      {"kf2", extendedKeyEvent(scan::f2)},
      {"kf3", extendedKeyEvent(scan::f3)},
      {"khome", extendedKeyEvent(scan::home)},
      {"kcuu1", extendedKeyEvent(scan::up)},
      {"kpp", extendedKeyEvent(scan::pageUp)},
      {"kcub1", extendedKeyEvent(scan::left)},
      {"kcuf1", extendedKeyEvent(scan::right)},
      {"kend", extendedKeyEvent(scan::end)},
      {"kcud1", extendedKeyEvent(scan::down)},
      {"knp", extendedKeyEvent(scan::pageDown)},
      {"kich1", extendedKeyEvent(scan::insert)},
      {"kdch1", extendedKeyEvent(scan::del)},
      {"kent", keyEvent("\r")},
      {"kf12", screenshotEvent()},
  };
  for (const Name& name : names) {
    char* value = tigetstr(name.capability);
    // tigetstr answers null for a capability the entry lacks and -1 for a name that is not a
    // string capability.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    // The string is copied because value points into the entry that del_curterm frees below.
    found.emplace_back(std::string(value), name.event);
  }
  // The earlier terminal is made current first, so that cur_term never points at the freed one.
  TERMINAL* ours = set_curterm(previous);
  del_curterm(ours);
  return found;
}

namespace {

// A string capability without its padding marks ("$<5>").
std::string capabilityText(const char* name) {
  // Reads from cur_term, so it works only between setupterm and del_curterm.
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      // Only a closed mark is dropped: "a$<5>b" gives "ab", while an unclosed "a$<5" stays as it
      // is. p stops on the '>' and the loop's own step passes it.
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

}  // namespace

TerminfoScreen terminfoScreen(int fd) {
  TerminfoScreen screen;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return screen;
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, fd, &error) != 0) return screen;
  screen.found = true;
  screen.enterAlternate = capabilityText("smcup");
  screen.leaveAlternate = capabilityText("rmcup");
  const int colours = tigetnum("colors");
  // tigetnum reports an absent or non-numeric capability as a negative number, which becomes 0
  // here.
  screen.colours = colours > 0 ? colours : 0;
  // RGB is a flag in most entries, a number or a string in some.
  screen.directColour = tigetflag("RGB") == 1 || tigetflag("Tc") == 1 || tigetnum("RGB") > 0 ||
                        !capabilityText("RGB").empty();
  // The field starts out true, so an entry without bce turns it off, while an entry that cannot be
  // read leaves it on.
  screen.backgroundErase = tigetflag("bce") == 1;
  TERMINAL* ours = set_curterm(previous);
  del_curterm(ours);
  return screen;
}

}  // namespace dq
