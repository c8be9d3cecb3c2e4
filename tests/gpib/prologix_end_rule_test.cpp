// Where a message ends, through the whole adapter backend against a scripted adapter on a
// manual clock: adapters that work through commands in order, that stop a read when a
// command comes, or that leave the confirming query unanswered, crossed with text answers
// and waveform blocks that hold the end byte, arrive in pieces, pause, end early, or make
// the adapter give its read up. Every case must come out whole, in the time and with the
// read requests the rule allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gpib/prologix_driver.h"
#include "gpib/prologix_end_rule.h"
#include "gpib/prologix_link.h"

namespace dq {
namespace {

using namespace std::chrono_literals;
constexpr char kEnd = '\xA5';

enum class Behaviour { inOrder, abortsRead, ignoresQuery };

const char* behaviourName(Behaviour b) {
  switch (b) {
    case Behaviour::inOrder:
      return "works through commands in order";
    case Behaviour::abortsRead:
      return "stops a read when a command comes";
    case Behaviour::ignoresQuery:
      return "leaves the confirming query unanswered";
  }
  return "";
}

// One burst of the instrument's message and the pause after it.
struct Burst {
  std::string bytes;
  std::chrono::milliseconds pauseAfter{0};
};

// The adapter and the instrument behind it, in manual time. The instrument talks its one
// message in bursts whenever the adapter reads; a burst is ready a pause after the one
// before was taken. The adapter reads until EOI (then appends the end byte) or until no
// byte came for its read timeout, and works through the other commands between reads.
class ScriptedAdapter final : public AdapterLink {
 public:
  ScriptedAdapter(Behaviour behaviour, std::vector<Burst> message, int* readRequests)
      : behaviour_(behaviour), message_(std::move(message)), readRequests_(readRequests) {}

  LinkDeadline now() const override { return now_; }
  bool isOpen() const override { return open_; }
  bool isSerial() const override { return false; }
  std::string name() const override { return "adapter:1234"; }
  int open(LinkDeadline) override {
    open_ = true;
    return 0;
  }
  void close() override { open_ = false; }

  int send(std::string_view bytes, LinkDeadline) override {
    for (char c : bytes) {
      if (c != '\n') {
        line_ += c;
        continue;
      }
      commands_.push_back({now_, line_});
      line_.clear();
    }
    return 0;
  }

  int receive(std::string& out, LinkDeadline deadline, bool) override {
    run(deadline);
    if (!output_.empty() && output_.front().first <= deadline) {
      now_ = std::max(now_, output_.front().first);
      out += output_.front().second;
      output_.pop_front();
      return 0;
    }
    now_ = std::max(now_, deadline);
    return 0;
  }

 private:
  using Time = LinkDeadline;

  void emit(Time at, std::string bytes) { output_.emplace_back(at, std::move(bytes)); }

  // Runs the adapter until it has something to send or the time reaches `limit`.
  void run(Time limit) {
    while (output_.empty()) {
      if (reading_) {
        const Time timeout = lastByte_ + std::chrono::milliseconds(readTimeoutMs_);
        const Time burst = next_ < message_.size() ? std::max(readyAt_, lastByte_) : Time::max();
        const Time abort = behaviour_ == Behaviour::abortsRead && !commands_.empty()
                               ? std::max(commands_.front().first, lastByte_)
                               : Time::max();
        const Time first = std::min({timeout, burst, abort});
        if (first > limit) return;
        if (burst <= timeout && burst <= abort) {
          const Burst& b = message_[next_++];
          readyAt_ = burst + b.pauseAfter;
          lastByte_ = burst;
          const bool last = next_ == message_.size();
          emit(burst, b.bytes + (last ? std::string(1, kEnd) : std::string()));
          if (last) finishRead(burst);
        } else {
          finishRead(first);  // the read timeout or a command: silently
        }
        continue;
      }
      if (commands_.empty()) return;
      const Time at = std::max(commands_.front().first, freeAt_);
      if (at > limit) return;
      const std::string command = commands_.front().second;
      commands_.pop_front();
      freeAt_ = at;
      execute(command, at);
    }
  }

  void finishRead(Time at) {
    reading_ = false;
    freeAt_ = at;
  }

  void execute(const std::string& command, Time at) {
    if (command == "++read eoi") {
      ++*readRequests_;
      reading_ = true;
      lastByte_ = at;
      if (!started_) {
        started_ = true;
        readyAt_ = at;
      }
    } else if (command == "++eot_char") {
      if (behaviour_ != Behaviour::ignoresQuery) emit(at, std::to_string(eotChar_) + "\r\n");
    } else if (command.rfind("++eot_char ", 0) == 0) {
      eotChar_ = std::stoi(command.substr(11));
    } else if (command.rfind("++read_tmo_ms ", 0) == 0) {
      readTimeoutMs_ = std::stoi(command.substr(14));
    } else if (command == "++ver") {
      emit(at, behaviour_ == Behaviour::abortsRead
                   ? "AR488 GPIB controller, ver. 0.51.18, 23/11/2023\r\n"
                   : "Prologix GPIB-ETHERNET Controller version 01.06.06.00\r\n");
    } else if (command.rfind("++spoll", 0) == 0) {
      emit(at, "0\r\n");
    }
  }

  Behaviour behaviour_;
  std::vector<Burst> message_;
  int* readRequests_;
  bool open_ = false;
  Time now_ = Time{} + 1h;
  std::string line_;
  std::deque<std::pair<Time, std::string>> commands_;
  std::deque<std::pair<Time, std::string>> output_;
  int eotChar_ = 0;
  int readTimeoutMs_ = 300;
  bool reading_ = false;
  bool started_ = false;
  Time freeAt_ = Time{};
  Time lastByte_ = Time{};
  Time readyAt_ = Time{};
  std::size_t next_ = 0;
};

// The waveform block: "%", the count 1025, 1024 data bytes in which every 37th byte is the
// end byte, the checksum and LF.
std::string block(char checksum = '\x5A', bool lineFeed = true) {
  std::string b = "%\x04\x01";
  for (int i = 0; i < 1024; ++i) b += i % 37 == 5 ? kEnd : static_cast<char>(i * 7 + 1);
  b += checksum;
  if (lineFeed) b += '\n';
  return b;
}

// The block in bursts split right after every end byte.
std::vector<Burst> brokenAtEveryEndByte(const std::string& bytes) {
  std::vector<Burst> bursts(1);
  for (char c : bytes) {
    bursts.back().bytes += c;
    if (c == kEnd) bursts.emplace_back();
  }
  if (bursts.back().bytes.empty()) bursts.pop_back();
  return bursts;
}

// The block in two bursts, split after byte `at` with a pause between them.
std::vector<Burst> pausedAfter(const std::string& bytes, std::size_t at,
                               std::chrono::milliseconds pause) {
  return {{bytes.substr(0, at + 1), pause}, {bytes.substr(at + 1), 0ms}};
}

constexpr std::size_t kDataEndByte = 3 + 5 * 37 + 5;  // an end byte inside the data
constexpr std::size_t kDataOther = kDataEndByte + 1;  // a data byte that is not

struct Expected {
  int requests;
  std::chrono::milliseconds took;
};

struct Case {
  const char* what;
  std::vector<Burst> message;
  std::vector<std::size_t> reads;  // buffer sizes, in order
  std::string wanted;              // the message's bytes as the reads should hand them out
  // In order: an adapter that works through commands in order (confirming queries), and
  // one that gets none (it may stop reads, or it ignores the query).
  Expected inOrder;
  Expected withoutQuery;
};

std::vector<Case> cases() {
  const std::string b = block();
  const std::string a5Checksum = block(kEnd);
  const std::string a5Last = block(kEnd, false);
  const std::string shortBlock = b.substr(0, 3 + 600);
  return {
      {"text", {{"VS1 5.0E-2"}}, {30}, "VS1 5.0E-2", {1, 0ms}, {1, 0ms}},
      {"text and LF", {{"HS1 2.0E-4\n"}}, {30}, "HS1 2.0E-4\n", {1, 0ms}, {1, 0ms}},
      {"block broken at every end byte",
       brokenAtEveryEndByte(b),
       {3, 1024, 4},
       b,
       {1, 0ms},
       {3, 1200ms}},
      {"checksum equal to the end byte",
       brokenAtEveryEndByte(a5Checksum),
       {3, 1024, 4},
       a5Checksum,
       {1, 0ms},
       {3, 1200ms}},
      {"end byte as the message's last byte",
       brokenAtEveryEndByte(a5Last),
       {3, 1024, 4},
       a5Last,
       {1, 0ms},
       {3, 1200ms}},
      {"short block",
       brokenAtEveryEndByte(shortBlock),
       {3, 1024},
       shortBlock,
       {1, 0ms},
       {3, 1200ms}},
      {"30 ms pause after a data end byte",
       pausedAfter(b, kDataEndByte, 30ms),
       {3, 1024, 4},
       b,
       {1, 30ms},
       {3, 1230ms}},
      {"80 ms pause after a data end byte",
       pausedAfter(b, kDataEndByte, 80ms),
       {3, 1024, 4},
       b,
       {1, 80ms},
       {3, 1280ms}},
      {"250 ms pause after a data end byte",
       pausedAfter(b, kDataEndByte, 250ms),
       {3, 1024, 4},
       b,
       {1, 250ms},
       {3, 1450ms}},
      {"1 s pause after a data end byte",
       pausedAfter(b, kDataEndByte, 1000ms),
       {3, 1024, 4},
       b,
       {4, 1000ms},
       {5, 2200ms}},
      {"the adapter's read timeout inside the block",
       pausedAfter(b, kDataOther, 400ms),
       {3, 1024, 4},
       b,
       {2, 400ms},
       {4, 1650ms}},
  };
}

class EndRuleTable : public ::testing::TestWithParam<Behaviour> {};

TEST_P(EndRuleTable, EveryMessageComesOutWholeWithinItsTimeAndRequests) {
  const Behaviour behaviour = GetParam();
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(behaviourName(behaviour)) + ": " + c.what);
    int requests = 0;
    auto link = std::make_unique<ScriptedAdapter>(behaviour, c.message, &requests);
    ScriptedAdapter* adapter = link.get();
    auto driver = makePrologixDriver(std::move(link), PrologixOptions{});
    ASSERT_EQ(driver->ibfind("ZARDEV1"), 1);
    driver->ibpad(1, 0);
    driver->ibsad(1, 96);
    driver->ibwrt(1, "MODE DIG;DIG DAT;ATC;READ ATC");  // connects
    ASSERT_EQ(driver->lastStatus().ibsta, ibsta::CMPL) << driver->lastCause();

    const LinkDeadline start = adapter->now();
    std::string got;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      std::string buffer(c.reads[i], ' ');
      driver->ibrd(1, buffer);
      const bool last = i + 1 == c.reads.size();
      const std::string expected = c.wanted.substr(got.size(), c.reads[i]);
      EXPECT_EQ(driver->lastStatus().ibsta, last ? ibsta::CMPL | ibsta::END : ibsta::CMPL) << i;
      EXPECT_EQ(driver->lastStatus().ibcnt, static_cast<std::int16_t>(expected.size())) << i;
      EXPECT_EQ(buffer.substr(0, expected.size()), expected) << i;
      got += expected;
    }
    EXPECT_EQ(got, c.wanted);
    const Expected& want = behaviour == Behaviour::inOrder ? c.inOrder : c.withoutQuery;
    EXPECT_EQ(requests, want.requests);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(adapter->now() - start),
              want.took);

    // The next exchange finds the stream in step: no byte of this one is left over.
    std::int16_t value = -1;
    driver->ibrsp(1, value);
    EXPECT_EQ(driver->lastStatus().ibsta, ibsta::CMPL);
    EXPECT_EQ(value, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, EndRuleTable,
                         ::testing::Values(Behaviour::inOrder, Behaviour::abortsRead,
                                           Behaviour::ignoresQuery));

// The rule alone on a manual clock, against what may come from an adapter and the network
// on the way: answers held up, dropped, duplicated or put before the data, pauses after
// an end byte that is data, a message that starts with the end byte. Each case must hand
// out the messages whole or, where the order of answers and messages broke, nothing more
// and the fault.
namespace rule {

using prologix::StreamFault;

enum class Kind { request, arrive, deadline };
struct Step {
  int ms;
  Kind kind;
  std::string bytes = {};
};
struct StreamCase {
  const char* what;
  bool queries;
  std::vector<Step> steps;
  std::string taken;  // the messages handed out, each followed by "|" at its end
  int askedAgain;     // read requests the rule asked for on its own
  StreamFault fault = StreamFault::none;
};

Step request(int ms) {
  return {ms, Kind::request};
}
Step arrive(int ms, std::string bytes) {
  return {ms, Kind::arrive, std::move(bytes)};
}
Step deadline(int ms) {
  return {ms, Kind::deadline};
}

const std::string kAnswer = "165\r\n";
const std::string kEndByte(1, kEnd);

struct Outcome {
  std::string taken;
  int askedAgain = 0;
  StreamFault fault = StreamFault::none;
};

Outcome run(const StreamCase& c) {
  prologix::EndRule rule;
  rule.endByte = kEnd;
  if (c.queries) rule.answer = kAnswer;
  prologix::Stream stream;
  Outcome outcome;
  const prologix::RuleTime start = prologix::RuleTime{} + 1h;
  for (const Step& step : c.steps) {
    const prologix::RuleTime now = start + std::chrono::milliseconds(step.ms);
    if (prologix::decide(stream, rule, now).next == prologix::Next::request) {
      prologix::requestSent(stream, c.queries, now);
      ++outcome.askedAgain;
    }
    switch (step.kind) {
      case Kind::request:
        prologix::requestSent(stream, c.queries, now);
        break;
      case Kind::arrive:
        prologix::feed(stream, rule, step.bytes, now);
        break;
      case Kind::deadline:
        prologix::endAtDeadline(stream);
        break;
    }
    std::string buffer(2048, ' ');
    const prologix::Taken taken = prologix::takeData(stream, buffer);
    outcome.taken.append(buffer.data(), taken.count);
    if (taken.end) outcome.taken += '|';
  }
  outcome.fault = stream.fault;
  return outcome;
}

std::vector<StreamCase> streamCases() {
  const std::string text1 = "VS1 5.0E-2" + kEndByte;
  const std::string text2 = "HS1 2.0E-4" + kEndByte;
  return {
      {"a message that starts with the end byte",
       true,
       {request(0), arrive(5, kEndByte + "\x01\x02\x03" + kEndByte + kAnswer)},
       kEndByte + "\x01\x02\x03|",
       0},
      {"a message that starts with the end byte, without queries",
       false,
       {request(0), arrive(5, kEndByte + "\x01\x02\x03" + kEndByte), deadline(1300)},
       kEndByte + "\x01\x02\x03|",
       0},
      {"the answer after a text message held up for 1 s, then the next message",
       true,
       {request(0), arrive(5, text1), request(10), arrive(1005, kAnswer),
        arrive(1010, text2 + kAnswer)},
       "VS1 5.0E-2|HS1 2.0E-4|",
       0},
      {"the answer after a text message held up for 5 s",
       true,
       {request(0), arrive(5, text1), request(10), arrive(5005, kAnswer + text2 + kAnswer)},
       "VS1 5.0E-2|HS1 2.0E-4|",
       0},
      {"the answer after a block's end held up for 1 s",
       true,
       {request(0), arrive(5, "\x01\x02" + kEndByte), arrive(1005, kAnswer), arrive(1310, kAnswer),
        arrive(1620, kAnswer), deadline(2550)},
       "\x01\x02|",
       3},
      {"a pause of 2 s after a data byte equal to the end byte",
       true,
       {request(0), arrive(5, "\x01" + kEndByte), arrive(2005, "\x02" + kEndByte + kAnswer)},
       "\x01" + kEndByte + "\x02|",
       0},
      {"the adapter gave up the read before any data, then the message",
       true,
       {request(0), arrive(300, kAnswer), arrive(320, text1 + kAnswer)},
       "VS1 5.0E-2|",
       1},
      {"the answer before the data",
       true,
       {request(0), arrive(5, kAnswer + "%\x04\x01\x02" + kEndByte)},
       "",
       0,
       StreamFault::answerBeforeData},
      {"the answer dropped: the next message comes where it is owed",
       true,
       {request(0), arrive(5, text1), request(10), arrive(15, text2 + kAnswer)},
       "VS1 5.0E-2|",
       0,
       StreamFault::answerMissing},
      {"the answer duplicated at once",
       true,
       {request(0), arrive(5, text1 + kAnswer + kAnswer), request(10), arrive(15, text2 + kAnswer)},
       "VS1 5.0E-2|HS1 2.0E-4|",
       0},
      {"the answer duplicated after the next request",
       true,
       {request(0), arrive(5, text1 + kAnswer), request(10), arrive(15, kAnswer + text2)},
       "VS1 5.0E-2|",
       0,
       StreamFault::answerBeforeData},
      {"data after the read's answer",
       true,
       {request(0), arrive(5, "\x01\x02"), arrive(400, kAnswer + "\x03")},
       "\x01\x02",
       0,
       StreamFault::dataAfterAnswer},
  };
}

TEST(EndRuleStream, HandsOutWholeMessagesOrStopsAtTheFault) {
  for (const StreamCase& c : streamCases()) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run(c);
    EXPECT_EQ(outcome.taken, c.taken);
    EXPECT_EQ(outcome.askedAgain, c.askedAgain);
    EXPECT_EQ(outcome.fault, c.fault);
  }
}

}  // namespace rule
}  // namespace
}  // namespace dq
