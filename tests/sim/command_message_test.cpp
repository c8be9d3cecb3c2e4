/*
 * Runs a table of command messages through splitCommandMessage and compares the headers, arguments
 * and query flags that come back, covering lower case, stray blanks, line ends and messages with
 * no command in them.
 */
#include "sim/command_message.h"

#include <gtest/gtest.h>

namespace dq {
namespace {

struct SplitCase {
  const char* message;
  std::vector<std::string> headers;
  // Runs parallel to headers: a command without arguments still needs an empty inner list, as in
  // {{}} for VS1?.
  std::vector<std::vector<std::string>> arguments;
};

TEST(CommandMessage, SplitsHeadersAndArguments) {
  const SplitCase cases[] = {
      {"VS1?", {"VS1?"}, {{}}},
      {"opc on;XYZ ATC", {"OPC", "XYZ"}, {{"ON"}, {"ATC"}}},
      {"  MODE DIG ; DIG SA,16 ;READ SA  ",
       {"MODE", "DIG", "READ"},
       {{"DIG"}, {"SA", "16"}, {"SA"}}},
      {"MAI DIG;            MODE DIG;DIG DAT", {"MAI", "MODE", "DIG"}, {{"DIG"}, {"DIG"}, {"DAT"}}},
      {"VS1 5.0e-2;CPL dc;VO1 0.0E+0\n", {"VS1", "CPL", "VO1"}, {{"5.0E-2"}, {"DC"}, {"0.0E+0"}}},
      {"DIG DEF , 1024", {"DIG"}, {{"DEF", "1024"}}},
      {";;", {}, {}},
      {"", {}, {}},
      {"\r\n", {}, {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.message);
    const auto commands = splitCommandMessage(c.message);
    // Must be fatal, since the loop indexes both expected lists.
    ASSERT_EQ(commands.size(), c.headers.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(commands[i].header, c.headers[i]);
      EXPECT_EQ(commands[i].arguments, c.arguments[i]);
      EXPECT_EQ(commands[i].query, c.headers[i].back() == '?');
    }
  }
}

}  // namespace
}  // namespace dq
