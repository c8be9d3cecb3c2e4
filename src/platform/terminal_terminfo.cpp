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
      {"kf1", {KeyEventKind::key, extendedKey(scan::f1)}},
      {"kf2", {KeyEventKind::key, extendedKey(scan::f2)}},
      {"kf3", {KeyEventKind::key, extendedKey(scan::f3)}},
      {"khome", {KeyEventKind::key, extendedKey(scan::home)}},
      {"kcuu1", {KeyEventKind::key, extendedKey(scan::up)}},
      {"kpp", {KeyEventKind::key, extendedKey(scan::pageUp)}},
      {"kcub1", {KeyEventKind::key, extendedKey(scan::left)}},
      {"kcuf1", {KeyEventKind::key, extendedKey(scan::right)}},
      {"kend", {KeyEventKind::key, extendedKey(scan::end)}},
      {"kcud1", {KeyEventKind::key, extendedKey(scan::down)}},
      {"knp", {KeyEventKind::key, extendedKey(scan::pageDown)}},
      {"kich1", {KeyEventKind::key, extendedKey(scan::insert)}},
      {"kdch1", {KeyEventKind::key, extendedKey(scan::del)}},
      {"kent", {KeyEventKind::key, "\r"}},
      {"kf12", {KeyEventKind::screenshot, {}}},
  };
  for (const Name& name : names) {
    char* value = tigetstr(name.capability);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    found.emplace_back(std::string(value), name.event);
  }
  TERMINAL* ours = set_curterm(previous);
  del_curterm(ours);
  return found;
}

}  // namespace dq
