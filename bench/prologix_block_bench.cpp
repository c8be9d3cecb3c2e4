// A text answer and a waveform block (reads of 3, 1024 and 4 bytes) through the Prologix
// backend against the simulated DQ2270 behind its adapter server on loopback TCP, each
// beside a raw client that sends the same requests and reads the known number of bytes on
// the same path. A counting relay between client and server tells how many read requests
// (round trips to the adapter) each takes.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "gpib/prologix_driver.h"
#include "sim/prologix_server.h"

namespace {

// The port in the address stays 0, so the kernel picks a free one; getsockname reads it back in
// network order and ntohs turns it round for the caller. The caller owns the returned descriptor
// and closes it.
int listenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 1);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// The connection completes as soon as the listener's backlog takes it, so a client may connect
// before the other side has called accept. TCP_NODELAY matters for the timing: without it a small
// request could be held back until earlier bytes are acknowledged.
int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Relays one connection to the adapter server and counts the "++read" lines going to it.
class CountingRelay {
 public:
  explicit CountingRelay(int upstreamPort) : upstreamPort_(upstreamPort) {
    // Listening before the thread starts makes port() valid once the constructor returns, and lets
    // a client connect before relay() gets to its accept.
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this] { relay(); });
  }
  ~CountingRelay() {
    // Set before the join: relay() looks at the flag after each poll, and a poll lasts at most 50
    // ms, so the join ends even if no client ever connected.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  long readRequests() const { return reads_.load(); }

 private:
  void relay() {
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&waiting, 1, 50) <= 0) {
    }
    if (stop_) return;
    // One client is served per relay; there is no second accept.
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int server = connectLoopback(upstreamPort_);
    std::string line;
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(fds, 2, 50) <= 0) continue;
      char chunk[4096];
      // Any event counts, a hang-up or an error too: the read then gives 0 or less and ends the
      // loop, which closes both sides.
      if (fds[0].revents) {
        const ssize_t n = ::read(client, chunk, sizeof chunk);
        if (n <= 0) break;
        // TCP may cut a command anywhere, so line keeps its start from one chunk to the next and
        // is judged only at its LF. The counting comes before the bytes are passed on, so once a
        // client holds an answer, its request is already in reads_.
        for (ssize_t i = 0; i < n; ++i) {
          if (chunk[i] == '\n') {
            if (line.rfind("++read eoi", 0) == 0) ++reads_;
            line.clear();
          } else {
            line += chunk[i];
          }
        }
        (void)!::write(server, chunk, static_cast<std::size_t>(n));
      }
      if (fds[1].revents) {
        const ssize_t n = ::read(server, chunk, sizeof chunk);
        if (n <= 0) break;
        (void)!::write(client, chunk, static_cast<std::size_t>(n));
      }
    }
    ::close(client);
    ::close(server);
  }

  int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  // Both atomics are shared between the relay's thread and the benchmark's.
  std::atomic<bool> stop_{false};
  std::atomic<long> reads_{0};
  std::thread thread_;
};

// The simulated adapter with an instant DQ2270 on a thread, and the relay in front of it.
class AdapterBench {
 public:
  AdapterBench() : server_(instantScenario(), dq::PrologixVariant::ethernet) {
    std::string error;
    // Port 0 asks for a free port, which boundPort() gives below. If this fails, no thread is
    // started and relay_ stays null, so relay() may be called only after ok() gave true.
    ok_ = server_.listenTcp("127.0.0.1", 0, error);
    if (!ok_) return;
    serving_ = std::thread([this] {
      std::string runError;
      server_.run(runError);
    });
    relay_ = std::make_unique<CountingRelay>(server_.boundPort());
  }
  ~AdapterBench() {
    // The relay goes first, which joins its thread and closes its connection to the server; only
    // then is the server stopped and its thread joined.
    relay_.reset();
    server_.requestStop();
    if (serving_.joinable()) serving_.join();
  }
  bool ok() const { return ok_; }
  CountingRelay& relay() { return *relay_; }

 private:
  static dq::SimScenario instantScenario() {
    dq::SimScenario scenario;
    scenario.timing.factor = 0;  // the record is ready at once: only the transfer is timed
    return scenario;
  }

  dq::PrologixServer server_;
  bool ok_ = false;
  std::thread serving_;
  std::unique_ptr<CountingRelay> relay_;
};

// The descriptor from ibfind is not handed back; the benchmarks pass 1 for it, so the two must
// agree.
std::unique_ptr<dq::GpibDriver> openDriver(int port) {
  std::string error;
  auto driver = dq::makePrologixDriver("127.0.0.1:" + std::to_string(port), error);
  const int ud = driver->ibfind("ZARDEV1");
  driver->ibpad(ud, 0);
  driver->ibsad(ud, 96);
  driver->ibclr(ud);
  driver->ibwrt(ud, "opc on;XYZ ATC");
  return driver;
}

// A client that talks to the adapter directly: it sends the requests and reads exactly the
// bytes it knows will come.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(connectLoopback(port)) {
    // The end-of-text character 165 is 0xA5, the extra byte that the raw benchmarks expect after
    // each answer. With auto at 0 an answer comes only after an explicit "++read eoi".
    send(
        "++savecfg 0\n++mode 1\n++auto 0\n++eoi 1\n++eos 3\n++eot_enable 1\n++eot_char 165\n"
        "++read_tmo_ms 300\n++addr 0 96\nopc on;XYZ ATC\n");
  }
  ~RawClient() { ::close(fd_); }
  void send(std::string_view text) { (void)!::write(fd_, text.data(), text.size()); }
  // Reads until `count` bytes came; false if the link closed first.
  bool read(std::string& out, std::size_t count) {
    // Each read takes what is there, up to 4096 bytes, so out can end up longer than count. The
    // benchmarks therefore compare the exact size or text afterwards.
    out.clear();
    char chunk[4096];
    while (out.size() < count) {
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) return false;
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads one line of an adapter answer.
  std::string line() {
    // Reading byte by byte leaves whatever follows the LF in the socket for the next read(). The
    // LF itself is dropped.
    std::string text;
    char c = 0;
    while (::read(fd_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }

 private:
  int fd_;
};

constexpr std::string_view kTextAnswer = "VS1 5.0E-2";
constexpr std::size_t kBlockBytes = 1029;  // header 3, data 1024, checksum and LF

void BM_PrologixTextAnswer(benchmark::State& state) {
  AdapterBench bench;
  if (!bench.ok()) return state.SkipWithError("no adapter server");
  {
    auto driver = openDriver(bench.relay().port());
    std::string buffer(30, ' ');
    bool whole = true;
    // Taken after openDriver, so requests made during the set-up are not counted.
    const long before = bench.relay().readRequests();
    for (auto _ : state) {
      // Sending the query is left out of the time; only fetching the answer is measured.
      state.PauseTiming();
      driver->ibwrt(1, "VS1?");
      state.ResumeTiming();
      driver->ibrd(1, buffer);
      state.PauseTiming();
      // The status must equal CMPL and END exactly, so any further bit fails the check. Only the
      // first 10 characters are compared, as the buffer is 30 long.
      whole = whole && driver->lastStatus().ibsta == (dq::ibsta::CMPL | dq::ibsta::END) &&
              buffer.compare(0, kTextAnswer.size(), kTextAnswer) == 0;
      state.ResumeTiming();
    }
    if (!whole) state.SkipWithError("an answer did not come whole with END");
    state.counters["read_requests"] =
        benchmark::Counter(static_cast<double>(bench.relay().readRequests() - before) /
                           static_cast<double>(state.iterations()));
  }
}
// Real time, because the work is done on other threads and this one mostly waits on a socket.
BENCHMARK(BM_PrologixTextAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawTextAnswer(benchmark::State& state) {
  AdapterBench bench;
  if (!bench.ok()) return state.SkipWithError("no adapter server");
  RawClient client(bench.relay().port());
  std::string reply;
  bool whole = true;
  for (auto _ : state) {
    state.PauseTiming();
    client.send("VS1?\n");
    state.ResumeTiming();
    client.send("++read eoi\n");
    // The read stands before the && so that it runs even after a failure; otherwise that answer
    // would stay queued and be taken for the next one.
    whole = client.read(reply, kTextAnswer.size() + 1) && whole;
  }
  if (!whole || reply != std::string(kTextAnswer) + '\xA5') {
    state.SkipWithError("the raw client's answer was not the expected one");
  }
}
BENCHMARK(BM_RawTextAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PrologixBlockRead(benchmark::State& state) {
  AdapterBench bench;
  if (!bench.ok()) return state.SkipWithError("no adapter server");
  {
    auto driver = openDriver(bench.relay().port());
    const int ud = 1;
    CountingRelay& relay = bench.relay();
    std::string header(3, ' ');
    std::string data(1024, ' ');
    std::string trailer(4, ' ');
    long requests = 0;
    bool complete = true;
    for (auto _ : state) {
      state.PauseTiming();
      driver->ibwrt(ud, "MODE DIG;DIG DAT;ATC;READ ATC");
      std::int16_t status = 0;
      // The poll's answer is awaited outside the timed part; its status value is not used.
      driver->ibrsp(ud, status);
      const long before = relay.readRequests();
      state.ResumeTiming();
      driver->ibrd(ud, header);
      driver->ibrd(ud, data);
      driver->ibrd(ud, trailer);
      state.PauseTiming();
      // The three reads share one answer of 1029 bytes: after 3 and 1024 the trailer read asks for
      // 4 and gets the last 2, with END.
      complete = complete && driver->lastStatus().ibsta == (dq::ibsta::CMPL | dq::ibsta::END) &&
                 driver->lastStatus().ibcnt == 2;
      requests += relay.readRequests() - before;
      state.ResumeTiming();
    }
    if (!complete) state.SkipWithError("a block read did not end with END after 2 trailer bytes");
    state.counters["read_requests_per_block"] =
        benchmark::Counter(static_cast<double>(requests) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1029);
  }
}
BENCHMARK(BM_PrologixBlockRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawBlockRead(benchmark::State& state) {
  AdapterBench bench;
  if (!bench.ok()) return state.SkipWithError("no adapter server");
  RawClient client(bench.relay().port());
  std::string block;
  bool whole = true;
  for (auto _ : state) {
    state.PauseTiming();
    client.send("MODE DIG;DIG DAT;ATC;READ ATC\n++spoll 0 96\n");
    // Waiting for the poll's reply line means the adapter has dealt with the commands before
    // timing starts, and keeps that line out of the block.
    client.line();
    state.ResumeTiming();
    client.send("++read eoi\n");
    whole = client.read(block, kBlockBytes + 1) && whole;
  }
  // A good block is 1030 bytes, the 1029 and the closing 0xA5; a larger size means that stray
  // bytes came along. Only the last iteration's block is checked here.
  if (!whole || block.size() != kBlockBytes + 1 || block.back() != '\xA5') {
    state.SkipWithError("the raw client's block was not the expected one");
  }
}
BENCHMARK(BM_RawBlockRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
