// The adapter backend at connect and the causes of its failures: peers that are no adapter
// (a web server, an echo service, one that says nothing, one that hangs up), a serial
// adapter that restarts when its port opens and ignores commands for two seconds, and the
// cause in words of each kind of failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "gpib/prologix_driver.h"
#include "gpib/prologix_fake_adapter.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace dq {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

PrologixOptions fastOptions() {
  PrologixOptions options;
  options.connectTimeout = 1000ms;
  options.transferTimeout = 700ms;
  options.adapterReadTimeoutMs = 100;
  options.adapterMargin = 50ms;
  return options;
}

// A TCP peer that answers each connection its own way: `answer` gets what arrived and
// returns what to send back (nothing: stay silent), `hangUp` closes after that.
class Peer {
 public:
  Peer(std::function<std::string(const std::string&)> answer, bool hangUp)
      : answer_(std::move(answer)), hangUp_(hangUp) {
    int port = 0;
    listener_ = dq::testing::listenOnLoopback(port);
    target_ = "127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Peer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  const std::string& target() const { return target_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string received;
      while (!stop_) {
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(connection, chunk, sizeof chunk);
        if (got <= 0) break;
        received.assign(chunk, static_cast<std::size_t>(got));
        const std::string reply = answer_(received);
        (void)!::write(connection, reply.data(), reply.size());
        if (hangUp_) break;
      }
      ::close(connection);
    }
  }

  std::function<std::string(const std::string&)> answer_;
  bool hangUp_;
  int listener_ = -1;
  std::string target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::unique_ptr<GpibDriver> openDevice(const std::string& target,
                                       const PrologixOptions& options = fastOptions()) {
  std::string error;
  auto driver = makePrologixDriver(target, error, options);
  EXPECT_TRUE(driver) << error;
  if (!driver) return driver;
  EXPECT_EQ(driver->ibfind("ZARDEV1"), 1);
  driver->ibpad(1, 0);
  driver->ibsad(1, 96);
  return driver;
}

TEST(PrologixConnect, APeerThatIsNoAdapterFailsTheFirstCallWithItsCause) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> answer;
    bool hangUp;
    int ibcnt;
  };
  const Case cases[] = {
      {"a web server",
       [](const std::string&) {
         return std::string(
             "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n\r\n"
             "<html><body><h1>400 Bad Request</h1></body></html>\r\n");
       },
       true, EPROTO},
      {"an echo service", [](const std::string& in) { return in; }, false, EPROTO},
      {"a peer that says nothing", [](const std::string&) { return std::string(); }, false,
       ETIMEDOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(c.answer, c.hangUp);
    auto driver = openDevice(peer.target());
    const auto start = Clock::now();
    driver->ibwrt(1, "opc on;XYZ ATC");
    EXPECT_LT(Clock::now() - start, 1500ms);  // the connect limit and no more
    EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
    EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
    EXPECT_EQ(driver->lastStatus().ibcnt, c.ibcnt);
    EXPECT_EQ(driver->lastCause(), peer.target() + " is not a GPIB adapter");
    // The call right after it is told the same at once.
    const auto again = Clock::now();
    driver->ibclr(1);
    EXPECT_LT(Clock::now() - again, 200ms);
    EXPECT_EQ(driver->lastStatus().ibcnt, c.ibcnt);
    EXPECT_EQ(driver->lastCause(), peer.target() + " is not a GPIB adapter");
  }
}

// A FIFO named as a serial adapter reads back what is written to it: no adapter, said
// after one connection limit, and at once to the call after it.
TEST(PrologixConnect, AFifoIsNoAdapterAfterOneLimit) {
  testing::TempDir dir;
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto driver = openDevice(fifo);
  const auto start = Clock::now();
  driver->ibclr(1);
  driver->ibwrt(1, "opc on;XYZ ATC");
  EXPECT_LT(Clock::now() - start, 1500ms);  // one connect limit of 1 s
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR);
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(driver->lastCause(), fifo + " is not a GPIB adapter");
}

TEST(PrologixConnect, EachFailureNamesItsCause) {
  // A refused connection: a bound socket that does not listen.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string refusing = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  auto refused = openDevice(refusing);
  refused->ibclr(1);
  EXPECT_EQ(refused->lastCause(), "Connection refused by " + refusing);
  ::close(closed);

  // A device that never answers: the read, then the write that finds no listener.
  test::FakeAdapter silent([](const test::AdapterLine& line, test::AdapterPeer& peer) {
    if (line.command && line.text == "read eoi") peer.pause(100);
  });
  auto driver = openDevice(silent.target());
  std::string buffer(10, ' ');
  driver->ibrd(1, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::ERR | ibsta::TIMO);
  EXPECT_EQ(driver->lastCause(), "No answer from the DQ2270 within 0.7 s");
  driver->ibwrt(1, "VS1?");
  EXPECT_EQ(driver->lastStatus().iberr, iberr::ENOL);
  EXPECT_EQ(driver->lastCause(), "The DQ2270 does not answer at GPIB address 0 96");

  // A device that stops within its message: the adapter gives the read up.
  int reads = 0;
  test::FakeAdapter stops([&](const test::AdapterLine& line, test::AdapterPeer& peer) {
    if (line.command && line.text == "read eoi") {
      if (++reads == 1) peer.send("VS1 5.");
      peer.pause(100);
    }
    if (line.command && line.text.rfind("spoll", 0) == 0) peer.send("0\r\n");
  });
  auto stopping = openDevice(stops.target());
  stopping->ibrd(1, buffer);
  EXPECT_EQ(stopping->lastStatus().ibsta, ibsta::ERR | ibsta::TIMO);
  EXPECT_EQ(stopping->lastStatus().ibcnt, 6);
  EXPECT_EQ(stopping->lastCause(),
            "The adapter gave up the read: the DQ2270 stopped sending within its message");

  // The adapter closes the connection.
  test::FakeAdapter drops([](const test::AdapterLine& line, test::AdapterPeer& peer) {
    if (line.command && line.text == "read eoi") peer.drop();
  });
  auto dropped = openDevice(drops.target());
  dropped->ibrd(1, buffer);
  EXPECT_EQ(dropped->lastStatus().ibcnt, ECONNRESET);
  EXPECT_EQ(dropped->lastCause(), "The adapter closed the connection");
  // A call that succeeds leaves no cause behind.
  dropped->ibwrt(1, "VS1?");
  EXPECT_EQ(dropped->lastStatus().ibsta, ibsta::CMPL);
  EXPECT_EQ(dropped->lastCause(), "");
}

// A serial adapter on a pseudo-terminal that ignores everything for its first two seconds,
// as an Arduino-based one does after the port opens, and then answers as an adapter.
class RestartingSerialAdapter {
 public:
  RestartingSerialAdapter() {
    int slave = -1;
    char name[256];
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    path_ = name;
    thread_ = std::thread([this] { serve(); });
  }
  ~RestartingSerialAdapter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }
  int versionQueries() const { return versionQueries_; }

 private:
  void serve() {
    const auto awake = Clock::now() + 2s;
    std::string line;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      for (ssize_t i = 0; i < got; ++i) {
        if (chunk[i] != '\n') {
          line += chunk[i];
          continue;
        }
        if (line == "++ver") ++versionQueries_;
        if (Clock::now() >= awake) {
          if (line == "++ver") reply("AR488 GPIB controller, ver. 0.51.18, 23/11/2023\r\n");
          if (line == "++eot_char") reply("165\r\n");
          if (line.rfind("++spoll", 0) == 0) reply("0\r\n");
        }
        line.clear();
      }
    }
  }
  void reply(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }

  int master_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<int> versionQueries_{0};
  std::thread thread_;
};

TEST(PrologixConnect, ASerialAdapterThatRestartsOnOpenIsWaitedFor) {
  RestartingSerialAdapter adapter;
  if (adapter.path().empty()) GTEST_SKIP() << "no pseudo-terminal";
  PrologixOptions options = fastOptions();
  options.connectTimeout = 3000ms;
  auto driver = openDevice(adapter.path(), options);
  const auto start = Clock::now();
  driver->ibclr(1);
  EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL) << driver->lastCause();
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_GE(adapter.versionQueries(), 3);  // asked again while it was starting
}

}  // namespace
}  // namespace dq
