#include "platform/terminal/terminal_capabilities.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace dq {
namespace {

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::vector<int> numbers(std::string_view text) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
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

// The value of key in a kitty reply's keys ("i=31,p=1"), or empty.
std::string_view kittyKey(std::string_view keys, std::string_view key) {
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=') {
      return pair.substr(key.size() + 1);
    }
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return {};
}

// The text of a string of hexadecimal digit pairs ("524742" -> "RGB"); empty when it is not one.
std::string fromHex(std::string_view hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string text;
  if (hex.size() % 2 != 0) return {};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    text += static_cast<char>(high * 16 + low);
  }
  return text;
}

// An XTGETTCAP answer ("1+r" then name=value pairs in hexadecimal, separated by ";"), or
// the DECRQSS answer on the direct colour the query set ("1$r" and the SGR kept).
void readTermcapAnswer(std::string_view body, TerminalCapabilities& caps) {
  if (body.substr(0, 3) == "1$r") {
    for (std::string_view kept : {"38:2::1:2:3", "38:2:1:2:3", "38;2;1;2;3"}) {
      if (body.find(kept) != std::string_view::npos) caps.directColour = true;
    }
    return;
  }
  if (body.substr(0, 3) != "1+r") return;
  body.remove_prefix(3);
  while (!body.empty()) {
    const std::size_t semicolon = body.find(';');
    const std::string_view entry = body.substr(0, semicolon);
    const std::size_t equals = entry.find('=');
    const std::string name = fromHex(entry.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string() : fromHex(entry.substr(equals + 1));
    if (name == "RGB") caps.directColour = true;
    if ((name == "colors" || name == "Co") && !value.empty() && value.size() <= 9 &&
        value.find_first_not_of("0123456789") == std::string::npos) {
      caps.colourCount = std::stoi(value);
      if (caps.colourCount >= (1 << 24)) caps.directColour = true;
    }
    if (semicolon == std::string_view::npos) break;
    body.remove_prefix(semicolon + 1);
  }
}

// The image numbers of the kitty query and of the trial edit's own image.
constexpr std::string_view kQueryImage = "31";
constexpr std::string_view kTrialImage = "32";

}  // namespace

bool insideMultiplexer(const char* term, const char* tmux, const char* sty) {
  const std::string_view name = term != nullptr ? term : "";
  return name.starts_with("screen") || name.starts_with("tmux") || tmux != nullptr ||
         sty != nullptr;
}

std::string capabilityQuery(const CapabilityQuestions& questions) {
  std::string query;
  if (questions.kitty) {
    // A 1x1 RGB image, only queried (a=q): a kitty terminal answers OK, others ignore it.
    query += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    // A 1x1 image stored without a word (q=2), its pixel edited with an answer, then deleted.
    query += "\x1b_Ga=t,i=32,s=1,v=1,t=d,f=24,q=2;AAAA\x1b\\";
    query += "\x1b_Ga=f,i=32,r=1,x=0,y=0,s=1,v=1,X=1,f=24;////\x1b\\";
    query += "\x1b_Ga=d,d=I,i=32,q=2\x1b\\";
  }
  if (!questions.enterAlternate.empty()) {
    // Rows 2 and 3: a late report of row 1 would read as a function key.
    for (const char* move : {"\x1b[2;2H", "\x1b[3;3H"}) {
      query += move;
      query += questions.leaveAlternate;
      query += "\x1b[6n";
      query += questions.enterAlternate;
    }
  }
  if (questions.colours) {
    // XTGETTCAP of "RGB" and of "colors", one at a time (a terminal refuses a list with an
    // unknown name whole), the names in lower-case hexadecimal (mlterm reads no other).
    query += "\x1bP+q524742\x1b\\\x1bP+q636f6c6f7273\x1b\\";
    // A direct colour set, then the terminal asked what it keeps (DECRQSS of SGR): xterm
    // answers XTGETTCAP with nothing but keeps the colour; a 256-colour terminal reports
    // the table entry it took instead. Reset before anything is drawn.
    query += "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
  }
  query += "\x1b[16t";
  query += "\x1b[c";
  return query;
}

std::string capabilityQuery(bool askKitty) {
  CapabilityQuestions questions;
  questions.kitty = askKitty;
  return capabilityQuery(questions);
}

TerminalCapabilities parseCapabilityReplies(std::string_view bytes, std::string* rest) {
  TerminalCapabilities caps;
  std::size_t kept = 0;  // bytes before this one are in rest or were a reply
  auto keepUpTo = [&](std::size_t at) {
    if (rest != nullptr && at > kept) rest->append(bytes.substr(kept, at - kept));
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') continue;
    if (bytes[i + 1] == 'P') {
      // A device control string: XTGETTCAP's answer.
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) break;
      readTermcapAnswer(bytes.substr(i + 2, end - i - 2), caps);
      keepUpTo(i);
      kept = end + 2;
      i = end + 1;
      continue;
    }
    if (bytes[i + 1] == '_') {
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) break;
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (body.substr(0, 1) == "G") {
        const std::size_t semicolon = body.find(';');
        const std::string_view keys = body.substr(
            1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
        const bool ok =
            semicolon != std::string_view::npos && body.substr(semicolon + 1, 2) == "OK";
        const std::string_view image = kittyKey(keys, "i");
        if (ok && image == kQueryImage) caps.kittyGraphics = true;
        if (ok && image == kTrialImage) caps.kittyFrameEdits = true;
        keepUpTo(i);
        kept = end + 2;
      }
      i = end + 1;
      continue;
    }
    if (bytes[i + 1] != '[') continue;
    std::size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
    if (j >= bytes.size()) break;
    const std::string_view parameters = bytes.substr(i + 2, j - i - 2);
    const char final = bytes[j];
    bool reply = false;
    if (final == 'c' && parameters.substr(0, 1) == "?") {
      reply = true;
      caps.deviceAttributesSeen = true;
      const std::vector<int> attributes = numbers(parameters.substr(1));
      for (std::size_t k = 1; k < attributes.size(); ++k) {  // the first is the terminal class
        if (attributes[k] == 4) caps.sixel = true;
      }
    } else if (final == 't') {
      const std::vector<int> p = numbers(parameters);
      if (p.size() == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0) {
        reply = true;
        caps.cellSize = CellSize{p[2], p[1]};
      }
    } else if (final == 'R' &&
               parameters.find_first_not_of("0123456789;") == std::string_view::npos) {
      const std::vector<int> p = numbers(parameters);
      if (p.size() == 2) {
        reply = true;
        caps.cursorReports.emplace_back(p[0], p[1]);
      }
    }
    if (reply) {
      keepUpTo(i);
      kept = j + 1;
    }
    i = j;
  }
  keepUpTo(bytes.size());
  return caps;
}

std::optional<bool> alternateScreenSwitches(const TerminalCapabilities& caps) {
  if (caps.cursorReports.size() < 2) return std::nullopt;
  return caps.cursorReports[0] == caps.cursorReports[1];
}

TerminalCapabilities queryCapabilities(int inFd, int outFd, const CapabilityQuestions& questions,
                                       int timeoutMs, std::string& input) {
  const std::string query = capabilityQuery(questions);
  std::string_view rest = query;
  while (!rest.empty()) {
    const ssize_t n = ::write(outFd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string received;
  const double deadline = nowMs() + timeoutMs;
  for (;;) {
    const double left = deadline - nowMs();
    if (left > 0 && !parseCapabilityReplies(received).deviceAttributesSeen) {
      pollfd p{inFd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        char buffer[1024];
        const ssize_t n = ::read(inFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
          received.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
      }
    }
    return parseCapabilityReplies(received, &input);
  }
}

TerminalCapabilities queryCapabilities(int inFd, int outFd, bool askKitty, int timeoutMs,
                                       std::string& input) {
  CapabilityQuestions questions;
  questions.kitty = askKitty;
  return queryCapabilities(inFd, outFd, questions, timeoutMs, input);
}

std::optional<CellSize> cellSizeFromWindow(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  if (ws.ws_col == 0 || ws.ws_row == 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0) {
    return std::nullopt;
  }
  const int width = ws.ws_xpixel / ws.ws_col;
  const int height = ws.ws_ypixel / ws.ws_row;
  if (width <= 0 || height <= 0) return std::nullopt;
  return CellSize{width, height};
}

}  // namespace dq
