/*
 * Turns the text that names an adapter into what a link needs to open it: a device path with its
 * baud rate, or a list of socket addresses. A leading '/' selects the serial form, and other text
 * is read as a host with an optional port. parseLinkTarget works on the text alone;
 * resolveLinkTarget runs it first and then, for a host, calls the system resolver, which can
 * block. A failure returns nothing and puts its reason in errorText.
 */
#include "gpib/prologix_target.h"
#include "platform/text/whole_field.h"

#include <netdb.h>

#include <cstring>

namespace dq {

// B0 doubles as the mark for an unsupported rate, which parseSerialTarget tests for, so a rate
// added here is accepted there too. It must not reach the terminal settings as a speed, since B0
// means hang up.
speed_t serialSpeed(int baud) {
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

namespace {

constexpr const char* kDefaultPort = "1234";

// "/dev/ttyUSB0[,baud=N]..." into the path and its settings.
bool parseSerialTarget(std::string_view text, LinkTarget& target, std::string& errorText) {
  const std::size_t comma = text.find(',');
  target.serialPath = std::string(text.substr(0, comma));
  std::string_view rest = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  bool baudGiven = false;
  while (!rest.empty()) {
    const std::size_t next = rest.find(',');
    const std::string_view setting = rest.substr(0, next);
    // A trailing comma leaves nothing and ends the loop, but an empty setting between two commas
    // is refused as unknown.
    rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    const std::size_t equals = setting.find('=');
    const std::string_view key = setting.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : setting.substr(equals + 1);
    if (key == "baud" && baudGiven) {
      errorText = "prologix: baud= is given twice in \"" + std::string(text) + "\"";
      return false;
    }
    if (key == "baud") {
      baudGiven = true;
      // A value that does not parse becomes 0, which serialSpeed maps to B0, so one check covers
      // bad numbers and unsupported rates.
      const int baud = parseWholeField<int>(value).value_or(0);
      if (serialSpeed(baud) == B0) {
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
  const std::optional<int> value = parseWholeField<int>(port);
  return value && *value >= 1 && *value <= 65535;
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
  // Brackets keep the colons of an IPv6 literal apart from the one before the port: "[::1]:5025"
  // gives host "::1" and port "5025".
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
    // Only a lone colon separates a port: "adapter:5025" is split, while "fe80::1" has its first
    // colon at 4 and its last at 5, so it stays whole and keeps the default port.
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
  // A serial target is finished here, with no addresses and an empty hostText.
  if (!target.serialPath.empty()) return target;
  const std::string& host = form->host;
  const std::string& port = form->port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once for each type, and
  // connectTcp would try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    errorText = "prologix: cannot resolve \"" + host + "\": " + ::gai_strerror(rc);
    return std::nullopt;
  }
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    // The copy below goes into a sockaddr_storage, so a longer address would write past its end.
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    // The resolver's order is kept, and connectTcp tries the addresses in that order.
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

}  // namespace dq
