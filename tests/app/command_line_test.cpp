/*
 * Checks how an argument list becomes either a set of options or a one-line error. Parsing runs
 * from left to right, taking options with their values until the first word that is not an option;
 * that word and the rest form the command. A successful parse fills the optional options, a
 * refused one leaves it empty and puts the reason in the error text, so the tests check the
 * optional before they read through it. The usage text is checked separately for its opening and
 * its option names.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dq {
namespace {

// A value may follow its option as the next argument or after an equals sign. In
// "--drive=C=/tmp/c" the first equals sign ends the option name, and the second separates the
// drive letter from its directory.
TEST(CommandLine, AcceptsTheOptionsInBothForms) {
  const ParsedCommandLine parsed =
      parseCommandLine({"--gpib", "prologix:host:1234", "--display=terminal", "--graphics", "cells",
                        "--drive", "d=/tmp/d", "--drive=C=/tmp/c", "--trace", "t.log"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const CommandLine& o = *parsed.options;
  EXPECT_EQ(o.gpib, "prologix:host:1234");
  EXPECT_TRUE(o.gpibGiven);
  EXPECT_EQ(o.display, DisplayChoice::terminal);
  EXPECT_EQ(o.graphics, GraphicsChoice::cells);
  ASSERT_EQ(o.drives.size(), 2u);
  // The lower-case d is stored as D, and the drives keep the order in which they were given, not
  // that of their letters.
  EXPECT_EQ(o.drives[0], (std::pair<char, std::string>{'D', "/tmp/d"}));
  EXPECT_EQ(o.drives[1], (std::pair<char, std::string>{'C', "/tmp/c"}));
  EXPECT_EQ(o.traceFile, "t.log");
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.version);
}

// The flag tells a defaulted "sim" from one the user typed, which the value alone cannot show.
TEST(CommandLine, DefaultsToTheSimulatorNotAskedFor) {
  const ParsedCommandLine parsed = parseCommandLine({});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->gpib, "sim");
  EXPECT_FALSE(parsed.options->gpibGiven);
}

TEST(CommandLine, AddressesOfTheStartUp) {
  struct Case {
    const char* value;
    DeviceAddresses addresses;
  };
  // A single number sets the primary address and leaves the secondary at 0. Both ends of the
  // range, 0 and 30, are accepted, and a leading zero does not change the value: "07,02" gives 7
  // and 2.
  const Case cases[] = {{"7,2", {7, 2}}, {"30", {30, 0}}, {"0,30", {0, 30}}, {"07,02", {7, 2}}};
  for (const Case& c : cases) {
    // The trailing command word shows that the address value ends with its own argument.
    const ParsedCommandLine parsed = parseCommandLine({"--address", c.value, "poll"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->addresses, c.addresses) << c.value;
  }
  EXPECT_EQ(parseCommandLine({}).options->addresses, DeviceAddresses{});
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_TRUE(parseCommandLine({"--help"}).options->help);
  EXPECT_TRUE(parseCommandLine({"--version"}).options->version);
}

// Every refusal is one line that names what was wrong.
TEST(CommandLine, RefusesBadOptionsWithOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // Each row pairs an argument list with the exact text expected. The rows cover unknown names,
  // absent or empty values, values given to options that take none, and values outside their set
  // or range. For adapter addresses a second part after the quoted value gives the detail, such as
  // the port range. The address rows mark the limits: 31 is one too many, and a sign, a leading
  // space, a hexadecimal prefix, a dangling comma or a third number is refused.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"stray"}, "unknown command 'stray'"},
      {{"--gpib"}, "option --gpib needs a value"},
      {{"--gpib", "gpib0"}, "bad value 'gpib0' for --gpib"},
      {{"--gpib=sim:"}, "bad value 'sim:' for --gpib"},
      {{"--gpib", "prologix:h:99999"},
       "bad value 'prologix:h:99999' for --gpib: bad port \"99999\" (1 to 65535)"},
      {{"--gpib", "prologix::1234"},
       "bad value 'prologix::1234' for --gpib: no adapter host in \":1234\""},
      {{"--gpib", "prologix:/dev/ttyUSB0,baud=7"},
       "bad value 'prologix:/dev/ttyUSB0,baud=7' for --gpib: bad baud rate \"7\" (9600, 19200, "
       "38400, 57600, 115200, 230400, 460800, 921600, ...)"},
      {{"--display", "tv"}, "bad value 'tv' for --display"},
      {{"--graphics=ascii"}, "bad value 'ascii' for --graphics"},
      {{"--drive", "C:/x"}, "bad value 'C:/x' for --drive (expected LETTER=DIR)"},
      {{"--trace="}, "bad value '' for --trace (expected a file name)"},
      {{"--trace", ""}, "bad value '' for --trace (expected a file name)"},
      {{"--help=yes"}, "option --help takes no value"},
      {{"--version=2"}, "option --version takes no value"},
      {{"--address", "31"}, "bad value '31' for --address (expected PAD[,SAD], each 0 to 30)"},
      {{"--address=7,31"}, "bad value '7,31' for --address (expected PAD[,SAD], each 0 to 30)"},
      {{"--address", "-1"}, "bad value '-1' for --address (expected PAD[,SAD], each 0 to 30)"},
      {{"--address", "7,"}, "bad value '7,' for --address (expected PAD[,SAD], each 0 to 30)"},
      {{"--address", "7,2,1"},
       "bad value '7,2,1' for --address (expected PAD[,SAD], each 0 to 30)"},
      {{"--address", " 7"}, "bad value ' 7' for --address (expected PAD[,SAD], each 0 to 30)"},
      {{"--address", "0x7"}, "bad value '0x7' for --address (expected PAD[,SAD], each 0 to 30)"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_FALSE(parsed.options) << c.error;
    // The comparison is exact, so rewording a message in the parser means changing its row here.
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = usageText();
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(usage.rfind("usage: dq2270 ", 0), 0u);
  for (const char* option : {"--gpib", "--address", "--display", "--graphics", "--drive", "--trace",
                             "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The first word that is not an option starts the command: it and everything after it are
// the command's, options included.
TEST(CommandLine, TheCommandTakesTheRestOfTheLine) {
  // The first --gpib belongs to the program and sets "none". The second comes after "help", so it
  // goes to the command unparsed and neither replaces that value nor has its "x" checked.
  const ParsedCommandLine parsed = parseCommandLine({"--gpib", "none", "help", "--gpib", "x"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->gpib, "none");
  EXPECT_EQ(parsed.options->command, (std::vector<std::string>{"help", "--gpib", "x"}));
  EXPECT_TRUE(parseCommandLine({}).options->command.empty());
}

}  // namespace
}  // namespace dq
