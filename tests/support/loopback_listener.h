#pragma once
// A TCP socket listening on a free port of 127.0.0.1, for the fake adapters and peers of
// the tests: the kernel picks the port, so tests can run side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace dq::testing {

// The listening descriptor (-1 when the socket cannot be made) and, in port, its port.
inline int listenOnLoopback(int& port, int backlog = 4) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace dq::testing
