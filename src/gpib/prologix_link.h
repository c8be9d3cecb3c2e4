#pragma once
// The byte stream to a Prologix-style adapter: a TCP connection (GPIB-ETHERNET) or a
// serial device (GPIB-USB, raw 8N1 at 115200). Every wait has a deadline and sleeps in
// poll(); failures are errno values, never exceptions.
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dq {

using LinkClock = std::chrono::steady_clock;
using LinkDeadline = LinkClock::time_point;

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Where the adapter is: a serial device path, or the resolved addresses of HOST[:PORT].
struct LinkTarget {
  std::string serialPath;
  std::string hostText;  // as given, for messages
  std::vector<SocketAddress> addresses;
};

// "HOST[:PORT]" (port 1234 by default; "[v6]:PORT" for IPv6 literals) or a path that starts
// with "/". Host names are resolved here, once. Nothing and a one-line errorText when the
// target is malformed or the host unknown.
std::optional<LinkTarget> resolveLinkTarget(std::string_view text, std::string& errorText);

class PrologixLink {
 public:
  explicit PrologixLink(LinkTarget target) : target_(std::move(target)) {}
  ~PrologixLink() { close(); }
  PrologixLink(const PrologixLink&) = delete;
  PrologixLink& operator=(const PrologixLink&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool isSerial() const { return !target_.serialPath.empty(); }
  // Connects (or opens the serial device); 0, or the errno of the failure (ETIMEDOUT when
  // the deadline passed first).
  int open(LinkDeadline deadline);
  void close();
  // Sends every byte; 0 or errno.
  int send(std::string_view bytes, LinkDeadline deadline);
  // Waits until bytes arrive or the deadline passes and appends what arrived to `out`
  // (nothing when the deadline passed). 0, or errno; the peer closing is ECONNRESET.
  int receive(std::string& out, LinkDeadline deadline);

 private:
  int openSerial();
  int connectTcp(LinkDeadline deadline);

  LinkTarget target_;
  int fd_ = -1;
};

}  // namespace dq
