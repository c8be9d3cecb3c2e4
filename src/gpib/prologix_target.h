#pragma once
// Where a Prologix-style adapter is, as the user names it: a serial device with its
// settings, or HOST[:PORT] resolved to the addresses to connect to.
#include <sys/socket.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dq {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Where the adapter is: a serial device path with its settings, or the resolved addresses
// of HOST[:PORT].
struct LinkTarget {
  std::string serialPath;
  int baud = 115200;     // serial only
  std::string hostText;  // HOST:PORT as given, for messages
  std::vector<SocketAddress> addresses;
};

// "HOST[:PORT]" (port 1234 by default; "[v6]:PORT" for IPv6 literals) or a path that starts
// with "/", optionally followed by settings such as ",baud=57600". Host names are resolved
// here, once. Nothing and a one-line errorText when the target is malformed or the host
// unknown.
std::optional<LinkTarget> resolveLinkTarget(std::string_view text, std::string& errorText);

// The same target read without resolving anything: a serial target complete, or the host
// and port of a network one. Nothing and the same errorText when it is malformed.
struct LinkTargetForm {
  LinkTarget target;  // serialPath and baud of a serial target
  std::string host;
  std::string port;
};
std::optional<LinkTargetForm> parseLinkTarget(std::string_view text, std::string& errorText);

// The termios speed of a baud rate that `baud=` takes, or B0 for one it refuses.
speed_t serialSpeed(int baud);

}  // namespace dq
