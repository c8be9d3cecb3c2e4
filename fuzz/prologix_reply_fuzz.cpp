// The adapter's replies fed through the end rule as the Prologix backend meets them: an
// adapter that works through its commands in order (each read followed by the answer to
// the confirming query) or one that gets no queries, instrument messages of any bytes (the
// end byte anywhere in binary ones) split at random into arrivals a few milliseconds
// apart, reads into buffers of any size, stray bytes between messages, serial-poll reply
// lines and version lines. Every message must come out whole, in order, exactly once, its
// end reported once, the answers taken out of the stream and the stray bytes handed back
// as they came. The data-line escaping must undo to the data.
//
// The rule's stated limits are kept out of the messages: a text message holds no end
// byte, no binary message holds the end byte followed by the exact answer, and no message
// starts with the answer.
//
// The input's front bytes are the adapter's bytes; its tail drives the steps.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "gpib/prologix_end_rule.h"
#include "gpib/prologix_reply.h"

namespace {

using dq::fuzz::check;
namespace px = dq::prologix;
using namespace std::chrono_literals;

constexpr char kEnd = '\xA5';  // the backend's end byte
const std::string kAnswer = "165\r\n";

// [blanks] 1-3 decimal digits of at most 255 [blanks], blanks being SP, HT, CR, LF.
std::optional<std::uint8_t> expectedPoll(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t a = 0, b = line.size();
  while (a < b && blank(line[a])) ++a;
  while (b > a && blank(line[b - 1])) --b;
  if (b == a || b - a > 3) return std::nullopt;
  int value = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    value = value * 10 + (line[i] - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

void checkEscape(std::string_view data) {
  const std::string line = px::escapeDataLine(data);
  std::string undone;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\x1b') {
      check(i + 1 < line.size(), "an escape at the end of a data line");
      undone += line[++i];
      continue;
    }
    check(c != '\r' && c != '+', "a bare CR or + in a data line");
    if (c == '\n') break;
    undone += c;
  }
  check(i + 1 == line.size(), "a data line that does not end with its one bare LF");
  check(undone == data, "a data line that does not undo to its data");
}

// Makes a message keep to the rule's limits: the first end byte after a text start gets a
// byte that is not text before it, and the end byte followed by the answer is broken up.
std::string keepToTheRule(std::string message) {
  const std::size_t first = message.find(kEnd);
  if (first != std::string::npos && first > 0) {
    bool text = true;
    for (std::size_t i = 0; i < first; ++i) text = text && px::isText(message[i]);
    if (text) message[0] = '\x01';
  }
  const std::string endAndAnswer = std::string(1, kEnd) + kAnswer;
  for (std::size_t at = message.find(endAndAnswer); at != std::string::npos;
       at = message.find(endAndAnswer)) {
    message[at + 1] = '\x02';
  }
  if (message.rfind(kAnswer, 0) == 0) message[0] = 'x';
  if (message.empty()) message = "x";
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider source(data, size);
  checkEscape(std::string_view(reinterpret_cast<const char*>(data), size));

  px::EndRule rule;
  rule.endByte = kEnd;
  const bool queries = source.ConsumeBool();
  if (queries) rule.answer = kAnswer;
  px::Stream stream;
  px::RuleTime now = px::RuleTime{} + 1h;
  int steps = 0;
  while (source.remaining_bytes() > 0 && ++steps < 200) {
    switch (source.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
      case 1: {  // one exchange: a read request and the adapter's reply
        const std::string message = keepToTheRule(
            source.ConsumeBytesAsString(source.ConsumeIntegralInRange<std::size_t>(0, 300)));
        std::string reply = message + kEnd;
        if (queries) reply += kAnswer;
        px::requestSent(stream, queries, now);
        std::string taken;
        bool ended = false;
        std::size_t fed = 0;
        while (!ended) {
          // An arrival of some bytes, a few milliseconds after the last.
          if (fed < reply.size()) {
            const std::size_t count = source.ConsumeIntegralInRange<std::size_t>(1, 40);
            const std::string piece = reply.substr(fed, count);
            fed += piece.size();
            now += std::chrono::milliseconds(source.ConsumeIntegralInRange<int>(0, 15));
            std::string other;
            px::feed(stream, rule, piece, now, &other);
            check(other.empty(), "bytes of the reply were handed back as stray");
          } else if (!queries) {
            now += rule.binaryQuiet;  // all came: the quiet follows
          }
          const px::Decision decision = px::decide(stream, rule, now);
          check(decision.next != px::Next::request, "a read asked for again without cause");
          check(stream.fault == px::StreamFault::none, "the stream broke the rule");
          // A read into a buffer of some size.
          std::vector<char> buffer(source.ConsumeIntegralInRange<std::size_t>(0, 1100));
          const px::Taken t = px::takeData(stream, buffer);
          check(message.compare(taken.size(), t.count, buffer.data(), t.count) == 0,
                "a read handed out bytes that are not the message's next ones");
          taken.append(buffer.data(), t.count);
          check(taken.size() <= message.size(), "more bytes handed out than the message has");
          ended = t.end;
          check(!ended || taken == message, "the end came before the whole message");
          check(ended || !queries || fed < reply.size() || stream.complete,
                "the whole reply came and its message did not end");
          if (!ended && source.remaining_bytes() == 0) break;
        }
        if (!ended) return 0;  // the input ran out first
        // The rest of the reply (its answer) arrives after the message was taken.
        if (fed < reply.size()) {
          std::string other;
          px::feed(stream, rule, reply.substr(fed), now, &other);
          check(other.empty(), "the answer after the message was handed back as stray");
        }
        check(stream.owedAhead == 0, "an answer stays owed after it came");
        break;
      }
      case 2: {  // stray bytes between messages come back as they are
        const std::string stray =
            source.ConsumeBytesAsString(source.ConsumeIntegralInRange<std::size_t>(0, 60));
        now += 1ms;
        std::string other;
        px::feed(stream, rule, stray, now, &other);
        check(other == stray, "stray bytes were not handed back");
        break;
      }
      case 3: {  // a serial-poll reply line and a version line
        const std::string line =
            source.ConsumeBytesAsString(source.ConsumeIntegralInRange<std::size_t>(0, 12));
        const std::size_t length = px::completeLineLength(line);
        const std::size_t lf = line.find('\n');
        check(length == (lf == std::string::npos ? 0 : lf + 1), "wrong complete line length");
        check(px::parseSerialPollReply(line) == expectedPoll(line), "wrong serial poll value");
        if (px::looksLikeAdapterVersion(line)) {
          check(line.find("++") != 0, "an echoed command taken for a version");
        }
        break;
      }
    }
  }
  return 0;
}
