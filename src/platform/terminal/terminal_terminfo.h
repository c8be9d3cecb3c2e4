#pragma once
// The key sequences that the terminal's terminfo entry names, for the key decoder, on top
// of its built-in table; and what the entry says of the screen: its alternate-screen
// switch and its colours. Missing entries or a missing database give no sequences.
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace dq {

// Looks up the entry of $TERM (fd is the terminal, for the database's size checks).
std::vector<std::pair<std::string, KeyEvent>> terminfoKeySequences(int fd);

// What the entry of $TERM says of the screen.
struct TerminfoScreen {
  bool found = false;           // the entry was read
  std::string enterAlternate;   // smcup, without padding; empty when the entry has none
  std::string leaveAlternate;   // rmcup
  int colours = 0;              // colors#
  bool directColour = false;    // the RGB or Tc capability
  bool backgroundErase = true;  // bce: an erase fills with the background colour set
};
TerminfoScreen terminfoScreen(int fd);

}  // namespace dq
