#pragma once
// The key sequences that the terminal's terminfo entry names, for the key decoder, on top
// of its built-in table. Missing entries or a missing database give no sequences.
#include <string>
#include <utility>
#include <vector>

#include "platform/key_decoder.h"

namespace dq {

// Looks up the entry of $TERM (fd is the terminal, for the database's size checks).
std::vector<std::pair<std::string, KeyEvent>> terminfoKeySequences(int fd);

}  // namespace dq
