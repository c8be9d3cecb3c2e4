#include "sim/prologix_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/files/file_descriptor.h"
#include "sim/sim_clock.h"

namespace dq {
namespace {

using Clock = std::chrono::steady_clock;

// What a waiting client may send before it is served; more stays in the kernel's buffer.
constexpr std::size_t kWaitingBytes = 64 * 1024;
// Clients that wait at once; more stay in the listener's queue until one goes.
constexpr std::size_t kWaitingClients = 256;

std::string errnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// True when the bytes hold a whole line with more than blanks: a request.
bool holdsRequest(const std::string& bytes) {
  bool content = false;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (content) return true;
    } else if (c != ' ' && c != '\t') {
      content = true;
    }
  }
  return false;
}

// A client that waits to be served, with what it sent meanwhile.
struct WaitingClient {
  FileDescriptor fd;
  std::string sent;
  bool request = false;  // `sent` holds a request
};

}  // namespace

struct PrologixServer::State final : AdapterConnection {
  PrologixVariant variant;
  RealSimClock clock;
  SimInstrument instrument;
  PrologixAdapter adapter;

  FileDescriptor listener;
  int port = 0;
  FileDescriptor ptyMaster;
  FileDescriptor ptySlave;  // held open so that the master never sees a hang-up
  std::string ptyPath;
  FileDescriptor stopRead;
  FileDescriptor stopWrite;
  bool stopping = false;

  // The connection being served (the pty master for the USB variant).
  int client = -1;
  FileDescriptor served;  // TCP only
  bool clientGone = false;
  Clock::time_point lastRequest;  // when a request of the served client was carried out
  std::deque<WaitingClient> waiting;

  State(const SimScenario& scenario, PrologixVariant v)
      : variant(v), instrument(makeSimInstrument(scenario, clock)), adapter(instrument, clock, v) {
    instrument.clock = &clock;
    int fds[2];
    if (pipe(fds) == 0) {
      stopRead = FileDescriptor(fds[0]);
      stopWrite = FileDescriptor(fds[1]);
      setNonBlocking(fds[0]);
      setNonBlocking(fds[1]);
    }
  }

  bool stopRequested() {
    if (stopping) return true;
    pollfd p{stopRead.get(), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) stopping = true;
    return stopping;
  }

  bool anyoneWithRequest() const {
    return std::any_of(waiting.begin(), waiting.end(),
                       [](const WaitingClient& w) { return w.request; });
  }

  // The served client gives way: no request of its own was carried out for the idle time
  // and a waiting client has sent one.
  bool givesWay() const {
    return variant == PrologixVariant::ethernet && anyoneWithRequest() &&
           Clock::now() - lastRequest >= std::chrono::seconds(kPrologixIdleSeconds);
  }

  // How long a poll may sleep before the served client must give way (-1: no limit).
  int givingWayInMs() const {
    if (variant != PrologixVariant::ethernet || !anyoneWithRequest()) return -1;
    const auto left = lastRequest + std::chrono::seconds(kPrologixIdleSeconds) - Clock::now();
    return static_cast<int>(
        std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }

  // One poll over the served client (for `events`), the stop pipe, the listener and the
  // waiting clients: takes new clients in and what the waiting ones send. The served
  // client's revents, 0 when it is not ready (or the wait ended for another reason).
  short pollAll(short events, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.push_back({client, events, 0});
    fds.push_back({stopRead.get(), POLLIN, 0});
    const bool accepting = variant == PrologixVariant::ethernet && listener.isOpen() &&
                           waiting.size() < kWaitingClients;
    fds.push_back({accepting ? listener.get() : -1, POLLIN, 0});
    for (const WaitingClient& w : waiting) {
      fds.push_back({w.sent.size() < kWaitingBytes ? w.fd.get() : -1, POLLIN, 0});
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0) return 0;
    if (fds[1].revents & POLLIN) {
      stopping = true;
      return 0;
    }
    for (std::size_t k = waiting.size(); k-- > 0;) {
      if (fds[3 + k].revents == 0) continue;
      WaitingClient& w = waiting[k];
      char buffer[4096];
      const ssize_t n = ::read(w.fd.get(), buffer, std::min(sizeof buffer, kWaitingBytes));
      if (n > 0) {
        w.sent.append(buffer, static_cast<std::size_t>(n));
        w.request = w.request || holdsRequest(w.sent);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(k));  // it went away
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & POLLIN)) acceptWaiting();
    return fds[0].revents;
  }

  void acceptWaiting() {
    FileDescriptor fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.isOpen()) return;
    const int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    waiting.push_back({std::move(fd), {}, false});
  }

  // AdapterConnection: sends bytes to the served client, waiting while its buffer is full;
  // a client that does not read its answers holds the adapter only until it gives way.
  bool send(std::string_view bytes) override {
    while (!bytes.empty() && !clientGone && !stopping) {
      const ssize_t n = variant == PrologixVariant::ethernet
                            ? ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                            : ::write(client, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const short revents = pollAll(POLLOUT, givingWayInMs());
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) clientGone = true;
        if (givesWay()) clientGone = true;
        continue;
      }
      clientGone = true;
    }
    return !clientGone && !stopping;
  }

  // AdapterConnection: sleeps until the clock reaches `when`, waking early only to stop.
  bool waitUntil(double when) override {
    for (;;) {
      if (stopRequested()) return false;
      const double left = when - clock.now();
      if (left <= 0.0) return true;
      pollfd p{stopRead.get(), POLLIN, 0};
      const int ms = static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000.0));
      poll(&p, 1, std::max(ms, 1));
    }
  }

  void carryOut(std::string_view bytes) {
    if (adapter.feed(bytes, *this) > 0) lastRequest = Clock::now();
    if (adapter.dropped()) clientGone = true;
  }

  // Serves one connection until it closes, the link drops, the server stops, or it gives
  // way to a waiting client. `early`: what the client sent while it waited.
  void serve(int fd, const std::string& early) {
    client = fd;
    clientGone = false;
    lastRequest = Clock::now();
    adapter.connect();
    if (!early.empty()) carryOut(early);
    char buffer[4096];
    while (!clientGone && !stopRequested() && !givesWay()) {
      const short revents = pollAll(POLLIN, givingWayInMs());
      if (stopping) break;
      if (revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          carryOut(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
          if (variant == PrologixVariant::usb && n < 0 && errno == EIO) {
            // No one has the terminal open; wait for the next one.
            pollfd s{stopRead.get(), POLLIN, 0};
            poll(&s, 1, 100);
            continue;
          }
          break;
        }
      }
      if (revents & POLLNVAL) break;
    }
    client = -1;
    adapter.resetLine();  // nothing of the connection stays
  }

  // TCP: waits for a client with a request (or any client once none is served and one has
  // only connected), then serves the first waiting client that has sent a request.
  void serveTcp() {
    while (!stopRequested()) {
      const auto next = std::find_if(waiting.begin(), waiting.end(),
                                     [](const WaitingClient& w) { return w.request; });
      if (next == waiting.end()) {
        client = -1;
        pollAll(0, -1);
        continue;
      }
      WaitingClient taken = std::move(*next);
      waiting.erase(next);
      served = std::move(taken.fd);
      serve(served.get(), taken.sent);
      served.close();
    }
  }
};

PrologixServer::PrologixServer(const SimScenario& scenario, PrologixVariant variant)
    : state_(std::make_unique<State>(scenario, variant)) {}

PrologixServer::~PrologixServer() = default;

bool PrologixServer::listenTcp(const std::string& host, int port, std::string& errorText) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc =
      getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    errorText = "cannot resolve " + host + ": " + gai_strerror(rc);
    return false;
  }
  std::string lastError = "no address to listen on";
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    FileDescriptor fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd.isOpen()) {
      lastError = errnoText("socket");
      continue;
    }
    const int one = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
      lastError = errnoText("bind");
      continue;
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
      lastError = errnoText("listen");
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    state_->port = bound.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                       : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    state_->listener = std::move(fd);
    freeaddrinfo(found);
    return true;
  }
  freeaddrinfo(found);
  errorText = "cannot listen on " + host + ":" + service + ": " + lastError;
  return false;
}

int PrologixServer::boundPort() const {
  return state_->port;
}

bool PrologixServer::openPty(std::string& errorText) {
  FileDescriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.isOpen()) {
    errorText = errnoText("posix_openpt");
    return false;
  }
  if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
    errorText = errnoText("grantpt/unlockpt");
    return false;
  }
  char name[256];
  if (ptsname_r(master.get(), name, sizeof name) != 0) {
    errorText = errnoText("ptsname");
    return false;
  }
  FileDescriptor slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.isOpen()) {
    errorText = errnoText("open pseudo-terminal");
    return false;
  }
  termios raw{};
  if (tcgetattr(slave.get(), &raw) == 0) {
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    tcsetattr(slave.get(), TCSANOW, &raw);
  }
  setNonBlocking(master.get());
  state_->ptyMaster = std::move(master);
  state_->ptySlave = std::move(slave);
  state_->ptyPath = name;
  return true;
}

const std::string& PrologixServer::ptyPath() const {
  return state_->ptyPath;
}

bool PrologixServer::run(std::string& errorText) {
  State& s = *state_;
  if (!s.stopRead.isOpen()) {
    errorText = "cannot make the stop pipe";
    return false;
  }
  if (s.ptyMaster.isOpen()) {
    while (!s.stopRequested()) s.serve(s.ptyMaster.get(), {});
    return true;
  }
  if (!s.listener.isOpen()) {
    errorText = "nothing to serve: neither a TCP port nor a pseudo-terminal is open";
    return false;
  }
  s.serveTcp();
  return true;
}

void PrologixServer::requestStop() {
  const char byte = 1;
  if (state_->stopWrite.isOpen()) {
    [[maybe_unused]] const ssize_t n = ::write(state_->stopWrite.get(), &byte, 1);
  }
}

SimInstrument& PrologixServer::instrument() {
  return state_->instrument;
}
const PrologixSettings& PrologixServer::settings() const {
  return state_->adapter.settings();
}

}  // namespace dq
