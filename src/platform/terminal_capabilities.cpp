/*
 * Asks the terminal what it supports by writing escape queries and parsing what comes back.
 * queryCapabilities sends the bytes of capabilityQuery, then alternates between parsing everything
 * received since and waiting for more, until the device attributes reply arrives, time runs out or
 * reading fails. cellSizeFromWindow is a separate way to the cell size that asks the terminal
 * driver and exchanges no bytes with the terminal.
 */
#include "platform/terminal_capabilities.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dq {
namespace {

// The monotonic clock keeps the deadline right when the system time is changed during the wait.
double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Splits at semicolons: "6;16;8" gives 6, 16, 8 and "1;;3" gives 1, 0, 3. An empty last field adds
// nothing, and characters other than digits and semicolons are passed over.
std::vector<int> numbers(std::string_view text) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Further digits are dropped once the value has six, so it stays at or below 999999 and
      // cannot overflow.
      if (value < 100000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  if (any) out.push_back(value);
  return out;
}

}  // namespace

std::string capabilityQuery(bool askKitty) {
  std::string query;
  // A 1x1 RGB image, only queried (a=q): a kitty terminal answers OK, others ignore it.
  if (askKitty) query += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  query += "\x1b[16t";
  query += "\x1b[c";
  return query;
}

TerminalCapabilities parseCapabilityReplies(std::string_view bytes) {
  TerminalCapabilities caps;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') continue;
    if (bytes[i + 1] == '_') {
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      // A reply that is still unfinished ends the scan; the caller parses again from the same
      // start once more bytes are in.
      if (end == std::string_view::npos) break;
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (body.substr(0, 1) == "G" && body.find("i=31") != std::string_view::npos &&
          body.find(";OK") != std::string_view::npos) {
        caps.kittyGraphics = true;
      }
      // end + 1 is the closing backslash, and the loop's step moves past it.
      i = end + 1;
      continue;
    }
    if (bytes[i + 1] != '[') continue;
    // The range 0x30 to 0x3F holds the digits, ';' and '?'; the first byte outside it is taken as
    // the final one that names the reply.
    std::size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
    if (j >= bytes.size()) break;
    const std::string_view parameters = bytes.substr(i + 2, j - i - 2);
    const char final = bytes[j];
    if (final == 'c' && parameters.substr(0, 1) == "?") {
      caps.deviceAttributesSeen = true;
      // "ESC[?62;4c" gives 62 and 4: the 62 is skipped and the 4 sets sixel.
      const std::vector<int> attributes = numbers(parameters.substr(1));
      for (std::size_t k = 1; k < attributes.size(); ++k) {  // the first is the terminal class
        if (attributes[k] == 4) caps.sixel = true;
      }
    } else if (final == 't') {
      const std::vector<int> p = numbers(parameters);
      if (p.size() == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0) {
        // The reply names the height before the width, so the two are swapped: "ESC[6;16;8t"
        // becomes a cell 8 wide and 16 high.
        caps.cellSize = CellSize{p[2], p[1]};
      }
    }
    i = j;
  }
  return caps;
}

TerminalCapabilities queryCapabilities(int inFd, int outFd, bool askKitty, int timeoutMs,
                                       std::string& input) {
  const std::string query = capabilityQuery(askKitty);
  std::string_view rest = query;
  // write may take only part of the query, so the loop goes on with the remainder.
  while (!rest.empty()) {
    const ssize_t n = ::write(outFd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Bytes already in input came before the query and must not be read as replies to it.
  const std::size_t start = input.size();
  const double deadline = nowMs() + timeoutMs;
  for (;;) {
    TerminalCapabilities caps = parseCapabilityReplies(std::string_view(input).substr(start));
    const double left = deadline - nowMs();
    if (caps.deviceAttributesSeen || left <= 0) return caps;
    pollfd p{inFd, POLLIN, 0};
    // The cast cuts off the fraction; adding 1 keeps the last part of a millisecond from becoming
    // a zero timeout that would spin.
    const int ready = ::poll(&p, 1, static_cast<int>(left) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return caps;
    char buffer[1024];
    const ssize_t n = ::read(inFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return caps;
    input.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<CellSize> cellSizeFromWindow(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  if (ws.ws_col == 0 || ws.ws_row == 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0) {
    return std::nullopt;
  }
  const int width = ws.ws_xpixel / ws.ws_col;
  const int height = ws.ws_ypixel / ws.ws_row;
  // Whole-number division gives 0 when there are fewer pixels than cells, and such a size is
  // refused.
  if (width <= 0 || height <= 0) return std::nullopt;
  return CellSize{width, height};
}

}  // namespace dq
