// The adapter protocol without I/O: data-line escaping, message assembly with the end byte
// inside binary data, serial-poll replies, and the adapter target text.
#include "gpib/prologix_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "gpib/prologix_link.h"

namespace dq::prologix {
namespace {

constexpr char kEnd = '\xA5';

TEST(PrologixEscape, PutsEscBeforeCrLfEscAndPlusAndEndsWithBareLf) {
  struct Case {
    std::string data;
    std::string line;
  };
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

TEST(PrologixAssembly, EndByteInsideDataIsDataAndOnlyAQuietTrailingOneEndsTheMessage) {
  MessageAssembly message;
  message.endByte = kEnd;
  beginMessage(message);
  appendReceived(message, std::string("%\x04\x01") + kEnd);
  // A trailing end byte is held back until the quiet confirms or more bytes deny it.
  EXPECT_TRUE(endPending(message));
  EXPECT_EQ(dataAvailable(message), 3u);
  appendReceived(message, std::string("\x12") + kEnd + kEnd);
  EXPECT_EQ(dataAvailable(message), 6u);
  confirmEnd(message);
  EXPECT_TRUE(message.complete);

  char out[16];
  const Taken first = takeData(message, std::span(out, 4));
  EXPECT_EQ(first.count, 4u);
  EXPECT_FALSE(first.end);
  EXPECT_EQ(std::string(out, 4), std::string("%\x04\x01") + kEnd);
  const Taken rest = takeData(message, std::span(out, 16));
  EXPECT_EQ(rest.count, 2u);
  EXPECT_TRUE(rest.end);
  EXPECT_EQ(std::string(out, 2), std::string("\x12") + kEnd);
  EXPECT_FALSE(message.inProgress);
}

TEST(PrologixAssembly, BytesAfterTheEndOrWithoutARequestAreDropped) {
  MessageAssembly message;
  message.endByte = kEnd;
  EXPECT_EQ(appendReceived(message, "stray"), 5u);
  beginMessage(message);
  appendReceived(message, std::string("ok") + kEnd);
  confirmEnd(message);
  EXPECT_EQ(appendReceived(message, "late"), 4u);
  char out[8];
  const Taken taken = takeData(message, std::span(out, 8));
  EXPECT_EQ(taken.count, 2u);
  EXPECT_TRUE(taken.end);
}

TEST(PrologixAssembly, AnEmptyMessageEndsAtOnce) {
  MessageAssembly message;
  message.endByte = kEnd;
  beginMessage(message);
  appendReceived(message, std::string(1, kEnd));
  EXPECT_EQ(dataAvailable(message), 0u);
  confirmEnd(message);
  const Taken taken = takeData(message, {});
  EXPECT_EQ(taken.count, 0u);
  EXPECT_TRUE(taken.end);
}

TEST(PrologixSerialPoll, AcceptsOnlyDecimalBytes) {
  struct Case {
    std::string_view line;
    std::optional<std::uint8_t> value;
  };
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

TEST(PrologixSerialPoll, LineIsCompleteOnlyWithItsLf) {
  EXPECT_EQ(completeLineLength("82\r"), 0u);
  EXPECT_EQ(completeLineLength("82\r\nxx"), 4u);
}

}  // namespace
}  // namespace dq::prologix

namespace dq {
namespace {

TEST(PrologixTarget, ParsesHostPortAndSerialPaths) {
  std::string error;
  const auto tcp = resolveLinkTarget("127.0.0.1", error);
  ASSERT_TRUE(tcp) << error;
  EXPECT_EQ(tcp->hostText, "127.0.0.1:1234");
  const auto withPort = resolveLinkTarget("127.0.0.1:4321", error);
  ASSERT_TRUE(withPort) << error;
  EXPECT_EQ(withPort->hostText, "127.0.0.1:4321");
  const auto v6 = resolveLinkTarget("[::1]:99", error);
  ASSERT_TRUE(v6) << error;
  EXPECT_EQ(v6->hostText, "::1:99");
  const auto serial = resolveLinkTarget("/dev/ttyUSB0", error);
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->serialPath, "/dev/ttyUSB0");
}

TEST(PrologixTarget, RejectsMalformedTargetsWithOneLine) {
  for (const char* text :
       {"", ":1234", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:12x", "[::1", "[::1]x"}) {
    std::string error;
    EXPECT_FALSE(resolveLinkTarget(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace dq
