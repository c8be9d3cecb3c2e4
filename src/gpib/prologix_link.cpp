#include "gpib/prologix_link.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace dq {
namespace {

// Sleeps in ppoll until `events` are ready on fd or the deadline passes: 1 ready, 0 the
// deadline passed, or -errno; -ECANCELED once the program's stop is asked for.
int waitFor(int fd, short events, LinkDeadline deadline, const Cancellation* stop) {
  for (;;) {
    if (stop != nullptr && stop->active()) return -ECANCELED;
    const auto left = deadline - LinkClock::now();
    timespec timeout{};
    if (left > LinkClock::duration::zero()) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    pollfd entries[2] = {{fd, events, 0}, {stop != nullptr ? stop->fd() : -1, POLLIN, 0}};
    const int ready = ::ppoll(entries, entries[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
    if (ready > 0 && entries[0].revents != 0) return 1;
    if (ready > 0) continue;  // the stop: told at the top
    if (ready == 0) return 0;
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

int PrologixLink::open(LinkDeadline deadline) {
  close();
  return isSerial() ? openSerial() : connectTcp(deadline);
}

void PrologixLink::close() {
  fd_.close();
}

AdapterLink::Waiting PrologixLink::waiting() const {
  if (!fd_.isOpen()) return Waiting::unknown;
  pollfd entry{fd_.get(), static_cast<short>(POLLIN | POLLRDHUP), 0};
  const int ready = ::poll(&entry, 1, 0);
  if (ready < 0) return Waiting::unknown;
  if (ready == 0) return Waiting::nothing;
  if ((entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return Waiting::closedByPeer;
  return Waiting::bytes;
}

int PrologixLink::openSerial() {
  // O_NONBLOCK: neither the open nor a later read may wait for a modem line.
  FileDescriptor opened(
      ::open(target_.serialPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.isOpen()) return errno;
  const int fd = opened.get();
  if (::isatty(fd)) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) return errno;
    ::cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    mode.c_cflag |= CS8 | CLOCAL | CREAD;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1: a read without data gives EAGAIN (the descriptor is non-blocking), so that
    // a read of 0 bytes means a hang-up, as on a socket.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::cfsetispeed(&mode, serialSpeed(target_.baud));
    ::cfsetospeed(&mode, serialSpeed(target_.baud));
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) return errno;
    ::tcflush(fd, TCIOFLUSH);
    // USB serial chips (FTDI) otherwise hold a short reply back for up to 16 ms. Drivers
    // without the setting (and pseudo-terminals) refuse it, which changes nothing.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY) == 0) {
      serial.flags |= ASYNC_LOW_LATENCY;
      ::ioctl(fd, TIOCSSERIAL, &serial);
    }
  }
  fd_ = std::move(opened);
  return 0;
}

int PrologixLink::connectTcp(LinkDeadline deadline) {
  int error = ECONNREFUSED;
  for (const SocketAddress& address : target_.addresses) {
    FileDescriptor socket(::socket(address.storage.ss_family,
                                   SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.isOpen()) {
      error = errno;
      continue;
    }
    const int fd = socket.get();
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    if (rc != 0 && errno == EINPROGRESS) {
      const int ready = waitFor(fd, POLLOUT, deadline, stop_);
      if (ready == 0) return ETIMEDOUT;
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
      fd_ = std::move(socket);
      return 0;
    }
    error = errno;
    if (LinkClock::now() >= deadline) return ETIMEDOUT;
  }
  return error;
}

int PrologixLink::send(std::string_view bytes, LinkDeadline deadline) {
  if (!fd_.isOpen()) return ENOTCONN;
  const int fd = fd_.get();
  while (!bytes.empty()) {
    const ssize_t sent = isSerial() ? ::write(fd, bytes.data(), bytes.size())
                                    : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    const int ready = waitFor(fd, POLLOUT, deadline, stop_);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return -ready;
  }
  return 0;
}

int PrologixLink::receive(std::string& out, LinkDeadline deadline, bool waitFirst) {
  if (!fd_.isOpen()) return ENOTCONN;
  const int fd = fd_.get();
  char chunk[4096];
  bool waited = false;
  for (;;) {
    if (waitFirst && !waited) {
      waited = true;
      const int ready = waitFor(fd, POLLIN, deadline, stop_);
      if (ready == 0) return 0;
      if (ready < 0) return -ready;
    }
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      out.append(chunk, static_cast<std::size_t>(got));
      return 0;
    }
    if (got == 0) return ECONNRESET;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // Nothing there: with the deadline already past, no wait at all.
    if (LinkClock::now() >= deadline) return 0;
    const int ready = waitFor(fd, POLLIN, deadline, stop_);
    if (ready == 0) return 0;
    if (ready < 0) return -ready;
  }
}

}  // namespace dq
