#include "gpib/prologix_link.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

namespace dq {
namespace {

constexpr const char* kDefaultPort = "1234";

// Sleeps in ppoll until `events` are ready on fd or the deadline passes: 1 ready, 0 the
// deadline passed, or -errno.
int waitFor(int fd, short events, LinkDeadline deadline) {
  for (;;) {
    const auto left = deadline - LinkClock::now();
    timespec timeout{};
    if (left > LinkClock::duration::zero()) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    pollfd entry{fd, events, 0};
    const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) return -errno;
  }
}

// The termios speed of a baud rate, or B0 for one the serial driver has no name for.
speed_t baudSpeed(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 2000000:
      return B2000000;
    default:
      return B0;
  }
}

// "/dev/ttyUSB0[,baud=N]..." into the path and its settings.
bool parseSerialTarget(std::string_view text, LinkTarget& target, std::string& errorText) {
  const std::size_t comma = text.find(',');
  target.serialPath = std::string(text.substr(0, comma));
  std::string_view rest = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find(',');
    const std::string_view setting = rest.substr(0, next);
    rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    const std::size_t equals = setting.find('=');
    const std::string_view key = setting.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : setting.substr(equals + 1);
    if (key == "baud") {
      int baud = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), baud);
      if (ec != std::errc() || end != value.data() + value.size() || baudSpeed(baud) == B0) {
        errorText = "prologix: bad baud rate \"" + std::string(value) +
                    "\" (9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, ...)";
        return false;
      }
      target.baud = baud;
    } else {
      errorText = "prologix: unknown serial setting \"" + std::string(setting) +
                  "\" (the one known is baud=N)";
      return false;
    }
  }
  return true;
}

bool validPort(std::string_view port) {
  int value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

}  // namespace

std::optional<LinkTargetForm> parseLinkTarget(std::string_view text, std::string& errorText) {
  LinkTargetForm form;
  if (!text.empty() && text.front() == '/') {
    if (!parseSerialTarget(text, form.target, errorText)) return std::nullopt;
    return form;
  }
  std::string& host = form.host;
  std::string& port = form.port;
  port = kDefaultPort;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      errorText = "prologix: missing ']' in \"" + std::string(text) + "\"";
      return std::nullopt;
    }
    host = std::string(text.substr(1, close - 1));
    const auto rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        errorText = "prologix: unexpected text after ']' in \"" + std::string(text) + "\"";
        return std::nullopt;
      }
      port = std::string(rest.substr(1));
    }
  } else {
    const auto colon = text.rfind(':');
    if (colon != std::string_view::npos && text.find(':') == colon) {
      host = std::string(text.substr(0, colon));
      port = std::string(text.substr(colon + 1));
    } else {
      host = std::string(text);  // no port, or a bare IPv6 literal
    }
  }
  if (host.empty()) {
    errorText = "prologix: no adapter host in \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  if (!validPort(port)) {
    errorText = "prologix: bad port \"" + port + "\" (1 to 65535)";
    return std::nullopt;
  }
  return form;
}

std::optional<LinkTarget> resolveLinkTarget(std::string_view text, std::string& errorText) {
  std::optional<LinkTargetForm> form = parseLinkTarget(text, errorText);
  if (!form) return std::nullopt;
  LinkTarget& target = form->target;
  if (!target.serialPath.empty()) return target;
  const std::string& host = form->host;
  const std::string& port = form->port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    errorText = "prologix: cannot resolve \"" + host + "\": " + ::gai_strerror(rc);
    return std::nullopt;
  }
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    target.addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  if (target.addresses.empty()) {
    errorText = "prologix: no usable address for \"" + host + "\"";
    return std::nullopt;
  }
  target.hostText = host + ":" + port;
  return target;
}

int PrologixLink::open(LinkDeadline deadline) {
  close();
  return isSerial() ? openSerial() : connectTcp(deadline);
}

void PrologixLink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PrologixLink::closedByPeer() const {
  if (fd_ < 0) return false;
  pollfd entry{fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (::poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int PrologixLink::openSerial() {
  // O_NONBLOCK: neither the open nor a later read may wait for a modem line.
  const int fd = ::open(target_.serialPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::isatty(fd)) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    ::cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    mode.c_cflag |= CS8 | CLOCAL | CREAD;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1: a read without data gives EAGAIN (the descriptor is non-blocking), so that
    // a read of 0 bytes means a hang-up, as on a socket.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::cfsetispeed(&mode, baudSpeed(target_.baud));
    ::cfsetospeed(&mode, baudSpeed(target_.baud));
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    ::tcflush(fd, TCIOFLUSH);
    // USB serial chips (FTDI) otherwise hold a short reply back for up to 16 ms. Drivers
    // without the setting (and pseudo-terminals) refuse it, which changes nothing.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY) == 0) {
      serial.flags |= ASYNC_LOW_LATENCY;
      ::ioctl(fd, TIOCSSERIAL, &serial);
    }
  }
  fd_ = fd;
  return 0;
}

int PrologixLink::connectTcp(LinkDeadline deadline) {
  int error = ECONNREFUSED;
  for (const SocketAddress& address : target_.addresses) {
    const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            IPPROTO_TCP);
    if (fd < 0) {
      error = errno;
      continue;
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    if (rc != 0 && errno == EINPROGRESS) {
      const int ready = waitFor(fd, POLLOUT, deadline);
      if (ready == 0) {
        ::close(fd);
        return ETIMEDOUT;
      }
      int soError = 0;
      socklen_t length = sizeof soError;
      if (ready < 0) {
        soError = -ready;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) {
        soError = errno;
      }
      rc = soError == 0 ? 0 : -1;
      errno = soError;
    }
    if (rc == 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      fd_ = fd;
      return 0;
    }
    error = errno;
    ::close(fd);
    if (LinkClock::now() >= deadline) return ETIMEDOUT;
  }
  return error;
}

int PrologixLink::send(std::string_view bytes, LinkDeadline deadline) {
  if (fd_ < 0) return ENOTCONN;
  while (!bytes.empty()) {
    const ssize_t sent = isSerial() ? ::write(fd_, bytes.data(), bytes.size())
                                    : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    const int ready = waitFor(fd_, POLLOUT, deadline);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return -ready;
  }
  return 0;
}

int PrologixLink::receive(std::string& out, LinkDeadline deadline, bool waitFirst) {
  if (fd_ < 0) return ENOTCONN;
  char chunk[4096];
  bool waited = false;
  for (;;) {
    if (waitFirst && !waited) {
      waited = true;
      const int ready = waitFor(fd_, POLLIN, deadline);
      if (ready == 0) return 0;
      if (ready < 0) return -ready;
    }
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
      out.append(chunk, static_cast<std::size_t>(got));
      return 0;
    }
    if (got == 0) return ECONNRESET;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // Nothing there: with the deadline already past, no wait at all.
    if (LinkClock::now() >= deadline) return 0;
    const int ready = waitFor(fd_, POLLIN, deadline);
    if (ready == 0) return 0;
    if (ready < 0) return -ready;
  }
}

}  // namespace dq
