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
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/sim_clock.h"

namespace dq {
namespace {

constexpr char kEsc = 0x1B;
// A line longer than this is thrown away (the adapter's buffer is full).
constexpr std::size_t kMaxLineBytes = 1 << 20;
// A client is let go after this long without a byte in either direction, once another
// client waits to be served.
constexpr int kIdleSeconds = kPrologixIdleSeconds;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string errnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::optional<int> parseInt(std::string_view s) {
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::string prologixVersionText(PrologixVariant variant) {
  return variant == PrologixVariant::ethernet
             ? "Prologix GPIB-ETHERNET Controller version 01.06.06.00"
             : "Prologix GPIB-USB Controller version 6.107";
}

struct PrologixServer::State {
  PrologixVariant variant;
  RealSimClock clock;
  SimInstrument instrument;
  PrologixSettings settings;
  PrologixSettings saved;  // what ++rst goes back to
  bool saveConfig = true;

  UniqueFd listener;
  int port = 0;
  UniqueFd ptyMaster;
  UniqueFd ptySlave;  // held open so that the master never sees a hang-up
  std::string ptyPath;
  UniqueFd stopRead;
  UniqueFd stopWrite;
  bool stopping = false;

  // The connection being served.
  int client = -1;
  bool clientGone = false;
  // Another client waits to be taken (TCP): the one served now is let go once it has been
  // idle for kIdleSeconds (no byte in either direction).
  bool anotherWaiting = false;
  std::chrono::steady_clock::time_point lastActivity;
  // The line being assembled from the client's bytes.
  std::string line;
  int leadingPlus = 0;  // unescaped '+' bytes at the start of the line (up to 2)
  bool escaped = false;
  bool lineTooLong = false;

  State(const SimScenario& scenario, PrologixVariant v)
      : variant(v), instrument(makeSimInstrument(scenario, clock)) {
    instrument.clock = &clock;
    int fds[2];
    if (pipe(fds) == 0) {
      stopRead = UniqueFd(fds[0]);
      stopWrite = UniqueFd(fds[1]);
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

  void active() { lastActivity = std::chrono::steady_clock::now(); }

  // How long a poll may wait before the idle client must be let go (-1: no limit), and
  // the listener's entry of a poll set while no other client is known to wait.
  int idleWaitMs() const {
    if (!anotherWaiting) return -1;
    const auto left =
        lastActivity + std::chrono::seconds(kIdleSeconds) - std::chrono::steady_clock::now();
    return static_cast<int>(
        std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }
  pollfd listenerEntry() const {
    const bool watch = variant == PrologixVariant::ethernet && listener.valid() && !anotherWaiting;
    return pollfd{watch ? listener.get() : -1, POLLIN, 0};
  }
  // After a poll: notes a client waiting at the listener; true when the one served now has
  // been idle too long while another waits.
  bool idleTooLong(const pollfd& listenerResult) {
    if (listenerResult.fd >= 0 && (listenerResult.revents & POLLIN)) anotherWaiting = true;
    return anotherWaiting && idleWaitMs() == 0;
  }

  // Sleeps until the clock reaches `when`, waking early only to stop. False when stopping.
  bool waitUntil(double when) {
    for (;;) {
      if (stopRequested()) return false;
      const double left = when - clock.now();
      if (left <= 0.0) return true;
      pollfd p{stopRead.get(), POLLIN, 0};
      const int ms = static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000.0));
      poll(&p, 1, std::max(ms, 1));
    }
  }

  // Sends bytes to the client, waiting while its buffer is full.
  void sendToClient(std::string_view bytes) {
    while (!bytes.empty() && !clientGone) {
      const ssize_t n = variant == PrologixVariant::ethernet
                            ? ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                            : ::write(client, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        active();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A client that does not read its answers holds the server only until another
        // one comes and it has been idle for the timeout.
        pollfd p[3] = {{client, POLLOUT, 0}, {stopRead.get(), POLLIN, 0}, listenerEntry()};
        poll(p, 3, idleWaitMs());
        if (p[1].revents & POLLIN) {
          stopping = true;
          return;
        }
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) clientGone = true;
        if (idleTooLong(p[2])) clientGone = true;
        continue;
      }
      clientGone = true;
    }
  }

  void replyLine(const std::string& text) { sendToClient(text + "\r\n"); }

  // The link-drop fault: the connection closes once the bus has carried its bytes.
  void dropLink() {
    simDropLink(instrument);
    clientGone = true;
  }

  std::optional<int> unitAt(int pad, int sad) const { return simUnitAt(instrument, pad, sad); }

  void changed() {
    if (saveConfig) saved = settings;
  }

  // ---- reading from the instrument ----

  enum class ReadUntil { timeout, eoi, character };

  void readFromDevice(ReadUntil until, int character) {
    const std::optional<int> unit = unitAt(settings.primaryAddress, settings.secondaryAddress);
    const double timeout = settings.readTimeoutMs / 1000.0;
    double lastByte = clock.now();
    char chunk[1024];
    for (;;) {
      if (clientGone || stopping) return;
      std::optional<double> ready;
      if (unit) ready = simOutputReadyAt(instrument, *unit);
      const double now = clock.now();
      if (ready && *ready <= now) {
        std::size_t want = until == ReadUntil::character ? 1 : sizeof chunk;
        const std::int64_t left = simLinkBytesLeft(instrument);
        const bool limited = left < static_cast<std::int64_t>(want);
        if (limited) want = static_cast<std::size_t>(left);
        const SimTalk talk = simTalk(instrument, *unit, std::span<char>(chunk, want));
        simCarryLinkBytes(instrument, static_cast<std::int64_t>(talk.count));
        std::string out(chunk, talk.count);
        if (talk.end && settings.eotEnable) out += static_cast<char>(settings.eotChar);
        sendToClient(out);
        lastByte = clock.now();
        if (limited && !talk.end) {
          dropLink();
          return;
        }
        if (until == ReadUntil::eoi && talk.end) return;
        if (until == ReadUntil::character && talk.count == 1 &&
            static_cast<unsigned char>(chunk[0]) == static_cast<unsigned>(character)) {
          return;
        }
        if (until == ReadUntil::character && talk.end) return;
        continue;
      }
      const double deadline = lastByte + timeout;
      if (ready && *ready <= deadline) {
        if (!waitUntil(*ready)) return;
        continue;
      }
      waitUntil(deadline);
      return;  // the inter-byte timeout: the adapter goes silent
    }
  }

  void serialPoll(int pad, int sad) {
    const std::optional<int> unit = unitAt(pad, sad);
    if (!unit) {
      waitUntil(clock.now() + settings.readTimeoutMs / 1000.0);
      return;
    }
    if (simLinkBytesLeft(instrument) < 1) {
      dropLink();
      return;
    }
    simCarryLinkBytes(instrument, 1);
    replyLine(std::to_string(simSerialPoll(instrument, *unit)));
  }

  // ---- lines from the client ----

  void dataLine(const std::string& data) {
    if (settings.mode != 1) return;
    std::string bytes = data;
    static const char* const terminators[] = {"\r\n", "\r", "\n", ""};
    bytes += terminators[std::clamp(settings.eos, 0, 3)];
    if (const auto unit = unitAt(settings.primaryAddress, settings.secondaryAddress)) {
      const std::int64_t left = simLinkBytesLeft(instrument);
      if (left < static_cast<std::int64_t>(bytes.size())) {
        simReceive(instrument, *unit,
                   std::string_view(bytes).substr(0, static_cast<std::size_t>(left)), false);
        simCarryLinkBytes(instrument, left);
        dropLink();
        return;
      }
      simReceive(instrument, *unit, bytes, settings.eoi);
      simCarryLinkBytes(instrument, static_cast<std::int64_t>(bytes.size()));
    }
    if (settings.autoRead) readFromDevice(ReadUntil::eoi, 0);
  }

  // A "flag" setting: with no argument its value is answered, with 0 or 1 it is set.
  void flagCommand(const std::vector<std::string>& a, bool& flag) {
    if (a.size() == 1) {
      replyLine(flag ? "1" : "0");
    } else if (a.size() == 2 && (a[1] == "0" || a[1] == "1")) {
      flag = a[1] == "1";
      changed();
    }
  }

  void numberCommand(const std::vector<std::string>& a, int& value, int low, int high) {
    if (a.size() == 1) {
      replyLine(std::to_string(value));
    } else if (a.size() == 2) {
      if (const auto v = parseInt(a[1]); v && *v >= low && *v <= high) {
        value = *v;
        changed();
      }
    }
  }

  void commandLine(const std::string& text) {
    std::vector<std::string> a = words(text);
    if (a.empty()) return;
    a[0] = lower(a[0]);
    const std::string& c = a[0];
    PrologixSettings& s = settings;
    if (c == "mode") {
      numberCommand(a, s.mode, 0, 1);
    } else if (c == "addr") {
      if (a.size() == 1) {
        replyLine(s.secondaryAddress
                      ? std::to_string(s.primaryAddress) + " " + std::to_string(s.secondaryAddress)
                      : std::to_string(s.primaryAddress));
      } else if (a.size() <= 3) {
        const auto pad = parseInt(a[1]);
        const auto sad = a.size() == 3 ? parseInt(a[2]) : std::optional<int>(0);
        if (pad && *pad >= 0 && *pad <= 30 && sad && (*sad == 0 || (*sad >= 96 && *sad <= 126))) {
          s.primaryAddress = *pad;
          s.secondaryAddress = *sad;
          changed();
        }
      }
    } else if (c == "auto") {
      flagCommand(a, s.autoRead);
    } else if (c == "eoi") {
      flagCommand(a, s.eoi);
    } else if (c == "eos") {
      numberCommand(a, s.eos, 0, 3);
    } else if (c == "eot_enable") {
      flagCommand(a, s.eotEnable);
    } else if (c == "eot_char") {
      numberCommand(a, s.eotChar, 0, 255);
    } else if (c == "read_tmo_ms") {
      numberCommand(a, s.readTimeoutMs, 1, 3000);
    } else if (c == "read") {
      if (s.mode != 1) return;
      if (a.size() == 1) {
        readFromDevice(ReadUntil::timeout, 0);
      } else if (lower(a[1]) == "eoi") {
        readFromDevice(ReadUntil::eoi, 0);
      } else if (const auto ch = parseInt(a[1]); ch && *ch >= 0 && *ch <= 255) {
        readFromDevice(ReadUntil::character, *ch);
      }
    } else if (c == "spoll") {
      if (s.mode != 1) return;
      int pad = s.primaryAddress;
      int sad = s.secondaryAddress;
      if (a.size() >= 2) {
        const auto p = parseInt(a[1]);
        if (!p || *p < 0 || *p > 30) return;
        pad = *p;
        sad = 0;
        if (a.size() >= 3) {
          const auto q = parseInt(a[2]);
          if (!q || *q < 96 || *q > 126) return;
          sad = *q;
        }
      }
      serialPoll(pad, sad);
    } else if (c == "srq") {
      if (s.mode == 1)
        replyLine(simStatusByte(instrument, 0) & simstatus::requestService ? "1" : "0");
    } else if (c == "clr") {
      if (s.mode == 1 && unitAt(s.primaryAddress, s.secondaryAddress)) simDeviceClear(instrument);
    } else if (c == "savecfg") {
      if (a.size() == 1) {
        replyLine(saveConfig ? "1" : "0");
      } else if (a[1] == "0" || a[1] == "1") {
        saveConfig = a[1] == "1";
        if (saveConfig) saved = settings;
      }
    } else if (c == "rst") {
      settings = saved;
      saveConfig = true;
    } else if (c == "ver") {
      replyLine(prologixVersionText(variant));
    } else if (c == "help") {
      for (const char* h : {"++addr [PAD [SAD]]",
                            "++auto [0|1]",
                            "++clr",
                            "++eoi [0|1]",
                            "++eos [0|1|2|3]",
                            "++eot_enable [0|1]",
                            "++eot_char [N]",
                            "++ifc",
                            "++llo",
                            "++loc",
                            "++lon [0|1]",
                            "++mode [0|1]",
                            "++read [eoi|N]",
                            "++read_tmo_ms T",
                            "++rst",
                            "++savecfg [0|1]",
                            "++spoll [PAD [SAD]]",
                            "++srq",
                            "++status [N]",
                            "++trg",
                            "++ver",
                            "++help"}) {
        replyLine(h);
      }
    }
    // ifc, loc, llo, trg, lon, status and unknown commands: nothing the instrument notices
    // and nothing to answer.
  }

  void lineDone() {
    std::string text;
    text.swap(line);
    const bool command = leadingPlus == 2;
    const bool tooLong = lineTooLong;
    leadingPlus = 0;
    lineTooLong = false;
    if (tooLong) return;
    if (command) {
      commandLine(text.substr(2));
    } else if (!text.empty()) {
      dataLine(text);
    }
  }

  void append(char b, bool wasEscaped) {
    if (line.size() >= kMaxLineBytes) {
      lineTooLong = true;
      return;
    }
    // "++" opens a controller command only when neither '+' was escaped.
    if (!wasEscaped && b == '+' && line.size() == static_cast<std::size_t>(leadingPlus) &&
        leadingPlus < 2) {
      ++leadingPlus;
    }
    line += b;
  }

  void feed(std::string_view bytes) {
    for (char b : bytes) {
      if (clientGone || stopping) return;
      if (escaped) {
        escaped = false;
        append(b, true);
      } else if (b == kEsc) {
        escaped = true;
      } else if (b == '\r' || b == '\n') {
        lineDone();
      } else {
        append(b, false);
      }
    }
  }

  // Forgets the line being assembled, and the memory it held.
  void resetLine() {
    std::string().swap(line);
    leadingPlus = 0;
    escaped = false;
    lineTooLong = false;
  }

  // Serves one connection until it closes, the link drops, the server stops, or another
  // client waits and this one has been idle for the timeout.
  void serve(int fd) {
    client = fd;
    clientGone = false;
    anotherWaiting = false;
    active();
    resetLine();
    simReconnectLink(instrument);
    char buffer[4096];
    while (!clientGone && !stopRequested()) {
      pollfd p[3] = {{fd, POLLIN, 0}, {stopRead.get(), POLLIN, 0}, listenerEntry()};
      const int ready = poll(p, 3, idleWaitMs());
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[1].revents & POLLIN) {
        stopping = true;
        break;
      }
      if (idleTooLong(p[2])) break;
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          active();
          feed(std::string_view(buffer, static_cast<std::size_t>(n)));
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
      if (p[0].revents & POLLNVAL) break;
    }
    client = -1;
    resetLine();  // nothing of the connection stays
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
    UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd.valid()) {
      lastError = errnoText("socket");
      continue;
    }
    const int one = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
      lastError = errnoText("bind");
      continue;
    }
    if (::listen(fd.get(), 4) != 0) {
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
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid()) {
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
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) {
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
  if (!s.stopRead.valid()) {
    errorText = "cannot make the stop pipe";
    return false;
  }
  if (s.ptyMaster.valid()) {
    while (!s.stopRequested()) s.serve(s.ptyMaster.get());
    return true;
  }
  if (!s.listener.valid()) {
    errorText = "nothing to serve: neither a TCP port nor a pseudo-terminal is open";
    return false;
  }
  while (!s.stopRequested()) {
    pollfd p[2] = {{s.listener.get(), POLLIN, 0}, {s.stopRead.get(), POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      errorText = errnoText("poll");
      return false;
    }
    if (p[1].revents & POLLIN) break;
    if (!(p[0].revents & POLLIN)) continue;
    UniqueFd client(::accept4(s.listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.valid()) continue;
    const int one = 1;
    setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    s.serve(client.get());
  }
  return true;
}

void PrologixServer::requestStop() {
  const char byte = 1;
  if (state_->stopWrite.valid()) {
    [[maybe_unused]] const ssize_t n = ::write(state_->stopWrite.get(), &byte, 1);
  }
}

SimInstrument& PrologixServer::instrument() {
  return state_->instrument;
}
const PrologixSettings& PrologixServer::settings() const {
  return state_->settings;
}

}  // namespace dq
