// Where the adapter is: HOST[:PORT] and serial targets with their settings, and every baud
// rate as the serial device's speed.
#include "gpib/prologix_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "gpib/prologix_link.h"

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
  EXPECT_EQ(serial->baud, 115200);
  const auto slow = resolveLinkTarget("/dev/ttyACM0,baud=57600", error);
  ASSERT_TRUE(slow) << error;
  EXPECT_EQ(slow->serialPath, "/dev/ttyACM0");
  EXPECT_EQ(slow->baud, 57600);
}

TEST(PrologixTarget, RejectsMalformedTargetsWithOneLine) {
  for (const char* text :
       {"", ":1234", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:12x", "[::1", "[::1]x",
        "/dev/ttyUSB0,baud=12345", "/dev/ttyUSB0,baud=", "/dev/ttyUSB0,parity=even",
        "/dev/ttyUSB0,baud=9600,baud=19200", "/dev/ttyUSB0,baud=9600,baud=9600"}) {
    std::string error;
    EXPECT_FALSE(resolveLinkTarget(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << text;
  }
}

// Every rate that baud= takes reaches the serial device as its termios speed: the link opens
// a pseudo-terminal named with each, and the terminal's settings show the speed.
TEST(PrologixTarget, EveryBaudRateSetsItsTermiosSpeed) {
  const std::pair<int, speed_t> rates[] = {
      {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
      {921600, B921600}, {1000000, B1000000}, {2000000, B2000000},
  };
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  for (const auto& [baud, speed] : rates) {
    SCOPED_TRACE(baud);
    std::string error;
    auto target = resolveLinkTarget(std::string(name) + ",baud=" + std::to_string(baud), error);
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(serialSpeed(baud), speed);
    PrologixLink link(std::move(*target));
    ASSERT_EQ(link.open(LinkClock::now() + std::chrono::seconds(1)), 0);
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
    EXPECT_EQ(::cfgetospeed(&mode), speed);
    EXPECT_EQ(::cfgetispeed(&mode), speed);
    ::close(terminal);
  }
  ::close(master);
  // The default without baud=, and no speed for a rate the table does not hold.
  std::string error;
  EXPECT_EQ(resolveLinkTarget("/dev/ttyUSB0", error)->baud, 115200);
  EXPECT_EQ(serialSpeed(300), B0);
}

}  // namespace
}  // namespace dq
