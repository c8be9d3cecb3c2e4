// One waveform block read (reads of 3, 1024 and 4 bytes) through the Prologix backend
// against the simulated DQ2270 behind its adapter server on loopback TCP. A counting relay
// between the two tells how many read requests (round trips to the adapter) a block takes.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "gpib/prologix_driver.h"
#include "sim/prologix_server.h"

namespace {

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

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

// Relays one connection to the adapter server and counts the "++read" lines going to it.
class CountingRelay {
 public:
  explicit CountingRelay(int upstreamPort) : upstreamPort_(upstreamPort) {
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this] { relay(); });
  }
  ~CountingRelay() {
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
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = connectLoopback(upstreamPort_);
    std::string line;
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(fds, 2, 50) <= 0) continue;
      char chunk[4096];
      if (fds[0].revents) {
        const ssize_t n = ::read(client, chunk, sizeof chunk);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
          if (chunk[i] == '\n') {
            if (line.rfind("++read", 0) == 0) ++reads_;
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
  std::atomic<bool> stop_{false};
  std::atomic<long> reads_{0};
  std::thread thread_;
};

void BM_PrologixBlockRead(benchmark::State& state) {
  dq::SimScenario scenario;
  scenario.timing.factor = 0;  // the record is ready at once: only the transfer is timed
  dq::PrologixServer server(scenario, dq::PrologixVariant::ethernet);
  std::string error;
  if (!server.listenTcp("127.0.0.1", 0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread serving([&] { server.run(error); });
  {
    CountingRelay relay(server.boundPort());
    auto driver = dq::makePrologixDriver("127.0.0.1:" + std::to_string(relay.port()), error);
    const int ud = driver->ibfind("ZARDEV1");
    driver->ibpad(ud, 0);
    driver->ibsad(ud, 96);
    driver->ibclr(ud);
    driver->ibwrt(ud, "opc on;XYZ ATC");

    std::string header(3, ' ');
    std::string data(1024, ' ');
    std::string trailer(4, ' ');
    long requests = 0;
    bool complete = true;
    for (auto _ : state) {
      state.PauseTiming();
      driver->ibwrt(ud, "MODE DIG;DIG DAT;ATC;READ ATC");
      std::int16_t status = 0;
      driver->ibrsp(ud, status);
      const long before = relay.readRequests();
      state.ResumeTiming();
      driver->ibrd(ud, header);
      driver->ibrd(ud, data);
      driver->ibrd(ud, trailer);
      state.PauseTiming();
      complete = complete && driver->status.ibsta == (dq::ibsta::CMPL | dq::ibsta::END) &&
                 driver->status.ibcnt == 2;
      requests += relay.readRequests() - before;
      state.ResumeTiming();
    }
    if (!complete) state.SkipWithError("a block read did not end with END after 2 trailer bytes");
    state.counters["read_requests_per_block"] =
        benchmark::Counter(static_cast<double>(requests) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1029);
  }
  server.requestStop();
  serving.join();
}
BENCHMARK(BM_PrologixBlockRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
