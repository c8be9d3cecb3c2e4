// The adapter protocol without I/O: data-line escaping and the adapter's answer lines (its
// version, serial polls).
#include "gpib/prologix_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace dq::prologix {
namespace {

// An unescaped LF ends a line, so the last LF goes out bare, while a CR or LF inside the data
// needs its ESC or the adapter would cut the line there.
TEST(PrologixEscape, PutsEscBeforeCrLfEscAndPlusAndEndsWithBareLf) {
  struct Case {
    std::string data;
    std::string line;
  };
  // Unescaped, the data "++addr 5" would be taken as a command. The lengths 11 and 16 are spelled
  // out because the data starts with a zero byte, where a plain C string would end: 11 bytes, four
  // ESCs and the LF make 16.
  const Case cases[] = {
      {"opc on;XYZ ATC", "opc on;XYZ ATC\n"},
      {"", "\n"},
      {"++addr 5", "\x1b+\x1b+addr 5\n"},
      // The manual's example: 00 01 02 13 03 10 04 27 05 43 06.
      {std::string("\x00\x01\x02\x0d\x03\x0a\x04\x1b\x05\x2b\x06", 11),
       std::string("\x00\x01\x02\x1b\x0d\x03\x1b\x0a\x04\x1b\x1b\x05\x1b\x2b\x06\n", 16)},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeDataLine(c.data), c.line) << c.data;
}

TEST(PrologixVersion, TellsAdaptersFromOtherPeers) {
  struct Case {
    std::string_view line;
    bool adapter;
  };
  // The AR488 row shows that the name Prologix is not required, and the HTML row that the word
  // GPIB alone is not enough.
  const Case cases[] = {
      {"Prologix GPIB-ETHERNET Controller version 01.06.06.00\r\n", true},
      {"Prologix GPIB-USB Controller version 6.107\r\n", true},
      {"AR488 GPIB controller, ver. 0.51.18, 23/11/2023\r\n", true},
      {"HTTP/1.1 400 Bad Request\r\n", false},
      {"<html><head><title>GPIB</title>\x01</head>\r\n", false},  // not plain text
      {"++ver\n", false},                                         // an echo
      {"165\r\n", false},
      {"\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeAdapterVersion(c.line), c.adapter) << c.line;
}

TEST(PrologixSerialPoll, AcceptsOnlyDecimalBytes) {
  struct Case {
    std::string_view line;
    std::optional<std::uint8_t> value;
  };
  // Blanks around the number pass, but a blank inside it does not. 256 and 1000 do not fit a byte,
  // and 00082 is refused for its five digits although its value would fit.
  const Case cases[] = {
      {"82\r\n", 82},
      {"0\r\n", 0},
      {" 255 \n", 255},
      {"18\n", 18},
      {"256\r\n", std::nullopt},
      {"\r\n", std::nullopt},
      {"-1\r\n", std::nullopt},
      {"8 2\r\n", std::nullopt},
      {"0x52\r\n", std::nullopt},
      {"1000\r\n", std::nullopt},
      {"00082\r\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSerialPollReply(c.line), c.value) << c.line;
}

// A length of 0 means more bytes are needed. The 4 counts the digits with their CR and LF, so the
// "xx" behind them stays for the next line.
TEST(PrologixSerialPoll, LineIsCompleteOnlyWithItsLf) {
  EXPECT_EQ(completeLineLength("82\r"), 0u);
  EXPECT_EQ(completeLineLength("82\r\nxx"), 4u);
}

}  // namespace
}  // namespace dq::prologix
