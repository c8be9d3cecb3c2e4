// The adapter backend against peers that never stop sending: an adapter that streams
// bytes after a read request, or after its version answer, on loopback TCP and on a
// pseudo-terminal, and /dev/zero as the serial device. Every call must end within the
// transfer time and the process must stay small.
#include <fcntl.h>
#include <gtest/gtest.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "gpib/prologix_driver.h"
#include "support/loopback_listener.h"

namespace dq {
namespace {

using Clock = std::chrono::steady_clock;

enum class FloodFrom { readRequest, versionAnswer };

// Resident memory of this process, kilobytes.
long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Answers "++ver" and "++eot_char" as an adapter does, then sends filler as fast as the
// other end takes it: after the first "++read", or at once after the version.
class FloodingAdapter {
 public:
  FloodingAdapter(FloodFrom from, bool pty) : from_(from) {
    if (pty) {
      int slave = -1;
      char name[256];
      if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
        ::close(slave);  // the backend opens it by name
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        target_ = name;
      }
    } else {
      int port = 0;
      listener_ = dq::testing::listenOnLoopback(port);
      target_ = "127.0.0.1:" + std::to_string(port);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~FloodingAdapter() {
    stop_ = true;
    thread_.join();
    for (int fd : {listener_, master_, connection_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  const std::string& target() const { return target_; }

 private:
  void serve() {
    const std::string filler(65536, from_ == FloodFrom::readRequest ? '\0' : ' ');
    std::string line;
    bool flooding = false;
    while (!stop_) {
      int fd = master_ >= 0 ? master_ : connection_;
      if (fd < 0) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0) {
          connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          flooding = false;
          line.clear();
        }
        continue;
      }
      pollfd p{fd, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (p.revents & POLLIN) {
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0 && master_ < 0) {
          ::close(connection_);
          connection_ = -1;
          continue;
        }
        for (ssize_t i = 0; i < got; ++i) {
          if (chunk[i] != '\n') {
            line += chunk[i];
            continue;
          }
          if (line == "++ver") {
            reply(fd, "Prologix GPIB-ETHERNET Controller version 01.06.06.00\r\n");
            if (from_ == FloodFrom::versionAnswer) flooding = true;
          } else if (line == "++eot_char") {
            reply(fd, "165\r\n");
          } else if (line == "++read eoi") {
            flooding = true;
          }
          line.clear();
        }
      }
      if (flooding && (p.revents & POLLOUT)) writeSome(fd, filler);
    }
  }

  static void reply(int fd, const std::string& text) { writeSome(fd, text); }

  // A write that a closed connection fails with EPIPE instead of SIGPIPE (the backend
  // closes the connection of an adapter that does not stop sending).
  static void writeSome(int fd, const std::string& bytes) {
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
      (void)!::write(fd, bytes.data(), bytes.size());
    }
  }

  FloodFrom from_;
  int listener_ = -1;
  int master_ = -1;
  int connection_ = -1;
  std::string target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The resident memory the process may reach. Under the address sanitizer its shadow memory
// and the quarantine of freed blocks come on top, and under valgrind the tool's own memory,
// so there the bound is on the growth.
long residentLimitKilobytes() {
#if __has_include(<valgrind/valgrind.h>)
  if (RUNNING_ON_VALGRIND) return residentKilobytes() + 20 * 1024;
#endif
#if defined(__SANITIZE_ADDRESS__)
  return residentKilobytes() + 20 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return residentKilobytes() + 20 * 1024;
#endif
#endif
  return 20 * 1024;
}

// Runs every kind of call against the target and checks each one's time and the memory.
void everyCallEndsInTime(const std::string& target) {
  const long limit = residentLimitKilobytes();
  std::string error;
  auto driver = makePrologixDriver(target, error);
  ASSERT_TRUE(driver) << error;
  ASSERT_EQ(driver->ibfind("ZARDEV1"), 1);
  driver->ibpad(1, 0);
  driver->ibsad(1, 96);
  std::string small(30, ' ');
  std::string block(1024, ' ');
  std::int16_t statusByte = 0;
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"ibclr", [&] { driver->ibclr(1); }},
      {"ibwrt", [&] { driver->ibwrt(1, "VS1?"); }},
      {"ibrd 30", [&] { driver->ibrd(1, small); }},
      {"ibrd 1024", [&] { driver->ibrd(1, block); }},
      {"ibrsp", [&] { driver->ibrsp(1, statusByte); }},
      {"ibwrt again", [&] { driver->ibwrt(1, "HS1?"); }},
  };
  for (const auto& [name, call] : calls) {
    const auto start = Clock::now();
    call();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The transfer time is 3 s; the allowance covers the scheduler of a loaded machine.
    EXPECT_LT(seconds, 3.15) << name << " " << driver->lastCause();
    EXPECT_LT(residentKilobytes(), limit) << name;
  }
}

TEST(PrologixFlood, AnAdapterStreamingAfterAReadRequestOverTcp) {
  FloodingAdapter adapter(FloodFrom::readRequest, false);
  everyCallEndsInTime(adapter.target());
}

TEST(PrologixFlood, AnAdapterStreamingAfterItsVersionOverTcp) {
  FloodingAdapter adapter(FloodFrom::versionAnswer, false);
  everyCallEndsInTime(adapter.target());
}

TEST(PrologixFlood, AnAdapterStreamingAfterAReadRequestOnAPseudoTerminal) {
  FloodingAdapter adapter(FloodFrom::readRequest, true);
  if (adapter.target().empty()) GTEST_SKIP() << "no pseudo-terminal";
  everyCallEndsInTime(adapter.target());
}

TEST(PrologixFlood, AnAdapterStreamingAfterItsVersionOnAPseudoTerminal) {
  FloodingAdapter adapter(FloodFrom::versionAnswer, true);
  if (adapter.target().empty()) GTEST_SKIP() << "no pseudo-terminal";
  everyCallEndsInTime(adapter.target());
}

TEST(PrologixFlood, DevZeroAsTheSerialDeviceIsNoAdapter) {
  std::string error;
  auto driver = makePrologixDriver("/dev/zero", error);
  ASSERT_TRUE(driver) << error;
  ASSERT_EQ(driver->ibfind("ZARDEV1"), 1);
  const auto start = Clock::now();
  driver->ibclr(1);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.15);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastCause(), "/dev/zero is not a GPIB adapter");
  everyCallEndsInTime("/dev/zero");
}

}  // namespace
}  // namespace dq
