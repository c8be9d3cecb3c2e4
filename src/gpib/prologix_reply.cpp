#include "gpib/prologix_reply.h"

#include <algorithm>

namespace dq::prologix {

std::string escapeDataLine(std::string_view data) {
  std::string line;
  line.reserve(data.size() + data.size() / 8 + 1);
  for (char c : data) {
    if (c == '\r' || c == '\n' || c == '\x1b' || c == '+') line += '\x1b';
    line += c;
  }
  line += '\n';
  return line;
}

void beginMessage(MessageAssembly& message) {
  message.held.clear();
  message.inProgress = true;
  message.complete = false;
}

void abandonMessage(MessageAssembly& message) {
  message.held.clear();
  message.inProgress = false;
  message.complete = false;
}

std::size_t appendReceived(MessageAssembly& message, std::string_view bytes) {
  if (!message.inProgress || message.complete) return bytes.size();
  message.held.append(bytes);
  return 0;
}

bool endPending(const MessageAssembly& message) {
  return message.inProgress && !message.complete && !message.held.empty() &&
         message.held.back() == message.endByte;
}

void confirmEnd(MessageAssembly& message) {
  if (!endPending(message)) return;
  message.held.pop_back();
  message.complete = true;
}

std::size_t dataAvailable(const MessageAssembly& message) {
  if (!message.inProgress) return 0;
  if (message.complete) return message.held.size();
  return endPending(message) ? message.held.size() - 1 : message.held.size();
}

Taken takeData(MessageAssembly& message, std::span<char> out) {
  Taken taken;
  taken.count = std::min(out.size(), dataAvailable(message));
  std::copy_n(message.held.begin(), taken.count, out.begin());
  message.held.erase(0, taken.count);
  if (message.complete && message.held.empty()) {
    taken.end = true;
    abandonMessage(message);
  }
  return taken;
}

std::size_t completeLineLength(std::string_view bytes) {
  const std::size_t lf = bytes.find('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

std::optional<std::uint8_t> parseSerialPollReply(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  if (line.empty() || line.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace dq::prologix
