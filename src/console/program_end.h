#pragma once
// Ends the program: thrown by choice 10 and by Ctrl+C at a typed line, caught by main,
// which restores the display and then writes the farewell once more where it stays visible.
#include <string>

namespace dq {

struct ProgramEnd {
  int exitStatus = 0;
  std::string farewell;  // "Program ended. " or "*Break*"
};

}  // namespace dq
