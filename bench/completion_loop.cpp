// The reference of the completion wait through the adapter (bench/run): the least a client
// of a Prologix-style adapter does for the same wait. It connects to HOST:PORT, sets the
// adapter up once, then every 0.1 s serial-polls the mainframe ("++spoll 0 96"), reads the
// reply line and writes one dot to standard output, until it is killed.
//
// With --watch it also does what the operator program's wait must do besides: the pause
// ends on a key typed at standard input (the program's Esc), and the wait for the reply
// and the pause end on a stop (the program's stop signals come through a pipe), so each
// wait watches one more descriptor. Without it the pause is a plain sleep.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads until a LF has come (or a second has passed). stop: a descriptor that a stop
// makes readable, watched beside the connection; -1 for none.
bool readLine(int fd, int stop) {
  char chunk[256];
  for (;;) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(entries, stop >= 0 ? 2 : 1, 1000) <= 0) return false;
    if (entries[1].revents != 0) return false;
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    if (std::memchr(chunk, '\n', static_cast<std::size_t>(got)) != nullptr) return true;
  }
}

long long nanoseconds(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Waits until the time next, or less when a key comes (which is read and dropped) or a
// stop: the pause of --watch.
void pauseWatching(const timespec& next, int stop) {
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = nanoseconds(next) - nanoseconds(now);
    if (left <= 0) return;
    pollfd entries[2] = {{STDIN_FILENO, POLLIN, 0}, {stop, POLLIN, 0}};
    const int ms = static_cast<int>((left + 999999) / 1000000);
    if (::poll(entries, 2, ms) <= 0) return;
    if (entries[1].revents != 0) return;
    char key[64];
    if (::read(STDIN_FILENO, key, sizeof key) <= 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool watch = argc == 3 && std::string_view(argv[1]) == "--watch";
  if (argc != 2 && !watch) {
    std::fprintf(stderr, "usage: dq2270-completion-loop [--watch] HOST:PORT\n");
    return 2;
  }
  const std::string target = argv[argc - 1];
  int stopPipe[2] = {-1, -1};
  if (watch && ::pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
  const std::size_t colon = target.rfind(':');
  const std::string host = target.substr(0, colon);
  const std::string port = target.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return 1;
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) return 1;
  ::freeaddrinfo(found);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (!sendAll(fd, "++savecfg 0\n++mode 1\n++auto 0\n++read_tmo_ms 300\n")) return 1;
  timespec next{};
  ::clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    if (!sendAll(fd, "++spoll 0 96\n") || !readLine(fd, stopPipe[0])) return 1;
    (void)!::write(STDOUT_FILENO, ".", 1);
    next.tv_nsec += 100000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    if (watch) {
      pauseWatching(next, stopPipe[0]);
    } else {
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
  }
}
