#pragma once
// The scripted GPIB driver of the tests: each secondary address has a queue of answer
// messages (or one standing answer) and a queue of serial-poll results, writes can be made
// to fail, every transfer is logged with the secondary address it went to, and the address
// calls are kept apart.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpib/driver.h"
#include "sim/waveform_block.h"

namespace dq::testing {

// The status words of a read or poll that timed out.
inline constexpr StatusWords kTimedOut{static_cast<std::uint16_t>(ibsta::ERR | ibsta::TIMO),
                                       iberr::EABO, 0};

// One answer a unit has queued. A read takes at most the rest of the front message and
// ends with END when it reaches the message's end. A message with a failure makes the read
// that reaches it store its bytes and then fail with those status words.
struct FakeMessage {
  std::string bytes;
  std::optional<StatusWords> failure;
};

// One serial-poll result: a status byte, or a failure that stores nothing.
struct FakePoll {
  std::int16_t statusByte = 0;
  std::optional<StatusWords> failure;
};

struct FakeCall {
  int address;       // secondary address selected at the time
  std::string what;  // "wrt <text>", "rd <buffer length>", "rdi <count>", "rsp", "clr"
  bool operator==(const FakeCall&) const = default;
};

class FakeDriver final : public GpibDriver {
 public:
  std::map<int, std::deque<FakeMessage>> answers;  // by secondary address
  // The answer of every read at the address once its queue is empty: the whole text (as
  // much as the buffer takes) with END. An address with neither times out.
  std::map<int, std::string> standingAnswers;
  std::map<int, std::deque<FakePoll>> polls;              // by secondary address
  std::int16_t idlePollByte = 0;                          // when a poll queue is empty
  std::set<std::string> failingWrites;                    // these texts find no listener
  std::set<std::pair<int, std::string>> failingWritesAt;  // these, at that address
  std::vector<FakeCall> log;                              // clr, wrt, rd, rsp
  std::vector<std::pair<int, int>> pads;                  // (descriptor, primary address)
  std::vector<std::pair<int, int>> sads;                  // (descriptor, secondary address)
  int finds = 0;                                          // ibfind calls
  int selected = 0;

  // The texts written, with the secondary address each went to.
  std::vector<std::pair<int, std::string>> commands() const {
    std::vector<std::pair<int, std::string>> out;
    for (const FakeCall& call : log) {
      if (call.what.starts_with("wrt ")) out.emplace_back(call.address, call.what.substr(4));
    }
    return out;
  }

  void answer(int address, std::string bytes) {
    answers[address].push_back(FakeMessage{std::move(bytes), std::nullopt});
  }
  void failRead(int address, std::string bytesFirst = {}, StatusWords words = kTimedOut) {
    answers[address].push_back(FakeMessage{std::move(bytesFirst), words});
  }
  void poll(int address, std::int16_t statusByte) {
    polls[address].push_back(FakePoll{statusByte, std::nullopt});
  }
  void failPoll(int address, StatusWords words = kTimedOut) {
    polls[address].push_back(FakePoll{0, words});
  }

  // The cause in words of the calls from now on, as a backend that knows more than the
  // status words would give it.
  void setCause(std::string text) { cause = std::move(text); }

  int ibfind(std::string_view) override {
    ++finds;
    status = {ibsta::CMPL, 0, 0};
    return 0;
  }
  void ibpad(int ud, int primaryAddress) override {
    pads.emplace_back(ud, primaryAddress);
    status = {ibsta::CMPL, 0, 0};
  }
  void ibsad(int ud, int secondaryAddress) override {
    sads.emplace_back(ud, secondaryAddress);
    selected = secondaryAddress;
    status = {ibsta::CMPL, 0, 0};
  }
  void ibclr(int) override {
    log.push_back({selected, "clr"});
    status = {ibsta::CMPL, 0, 0};
  }
  void ibwrt(int, std::string_view data) override {
    log.push_back({selected, "wrt " + std::string(data)});
    if (failingWrites.contains(std::string(data)) ||
        failingWritesAt.contains({selected, std::string(data)})) {
      status = {ibsta::ERR, iberr::ENOL, 0};
      return;
    }
    status = {ibsta::CMPL, 0, static_cast<std::int16_t>(data.size())};
  }
  // The counted integer read takes its bytes as ibrd does, logged as one call of its own.
  void ibrdi(int ud, std::span<std::int16_t> storage, std::size_t count) override {
    log.push_back({selected, "rdi " + std::to_string(count)});
    inIntegerRead_ = true;
    GpibDriver::ibrdi(ud, storage, count);
    inIntegerRead_ = false;
  }
  void ibrd(int, std::span<char> buffer) override {
    if (!inIntegerRead_) log.push_back({selected, "rd " + std::to_string(buffer.size())});
    std::deque<FakeMessage>& queue = answers[selected];
    if (queue.empty()) {
      const auto standing = standingAnswers.find(selected);
      if (standing == standingAnswers.end()) {
        status = kTimedOut;
        return;
      }
      const std::size_t n = std::min(buffer.size(), standing->second.size());
      std::copy_n(standing->second.begin(), n, buffer.begin());
      status = {static_cast<std::uint16_t>(ibsta::CMPL | ibsta::END), 0,
                static_cast<std::int16_t>(n)};
      return;
    }
    FakeMessage& message = queue.front();
    const std::size_t n = std::min(buffer.size(), message.bytes.size());
    std::copy_n(message.bytes.begin(), n, buffer.begin());
    message.bytes.erase(0, n);
    if (message.failure) {
      if (!message.bytes.empty()) {
        status = {ibsta::CMPL, 0, static_cast<std::int16_t>(n)};
        return;
      }
      status = *message.failure;
      status.ibcnt = static_cast<std::int16_t>(n);
      queue.pop_front();
      return;
    }
    const bool end = message.bytes.empty();
    if (end) queue.pop_front();
    status = {static_cast<std::uint16_t>(ibsta::CMPL | (end ? ibsta::END : 0)), 0,
              static_cast<std::int16_t>(n)};
  }
  void ibrsp(int, std::int16_t& statusByte) override {
    log.push_back({selected, "rsp"});
    std::deque<FakePoll>& queue = polls[selected];
    FakePoll next{idlePollByte, std::nullopt};
    if (!queue.empty()) {
      next = queue.front();
      queue.pop_front();
    }
    if (next.failure) {
      status = *next.failure;
      return;
    }
    statusByte = next.statusByte;
    status = {ibsta::CMPL, 0, 0};
  }

 private:
  bool inIntegerRead_ = false;
};

// 1024 data bytes: the samples high-order byte first.
inline std::string sampleBytes(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  for (std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<char>(bits >> 8));
    bytes.push_back(static_cast<char>(bits & 0xFF));
  }
  return bytes;
}

// A full block, as the DQ2270 encodes it, in the three messages the program reads at the
// address: header, data, checksum and LF.
inline void queueBlock(FakeDriver& driver, int address, std::vector<std::int16_t> samples) {
  samples.resize(512, 0);
  const std::string block = encodeWaveformBlock(samples);
  driver.answer(address, block.substr(0, kBlockHeaderBytes));
  driver.answer(address, block.substr(kBlockHeaderBytes, kBlockDataBytes));
  driver.answer(address, block.substr(kBlockHeaderBytes + kBlockDataBytes));
}

}  // namespace dq::testing
