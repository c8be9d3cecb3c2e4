/*
 * Collects the key sequences of the $TERM entry as pairs of byte string and key event, in the
 * order of the table of capability names. The entry is made current only for the length of the
 * call, and the terminal that was current before is then restored. Without a usable TERM or entry
 * the list is empty.
 */
#include "platform/terminal_terminfo.h"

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
    // Null means the entry has no such key, -1 that the name is no string capability; either way
    // the key is left out.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    // The copy must be made before del_curterm releases the library's string.
    found.emplace_back(std::string(value), name.event);
  }
  // set_curterm hands back the terminal it replaces, here the one setupterm made, which can then
  // be freed.
  TERMINAL* ours = set_curterm(previous);
  del_curterm(ours);
  return found;
}

}  // namespace dq
