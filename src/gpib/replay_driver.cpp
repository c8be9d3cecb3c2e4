#include "gpib/replay_driver.h"

#include <algorithm>
#include <cstdio>

#include "platform/signals/cancellation.h"

namespace dq {
namespace {

class ReplayDriver final : public GpibDriver {
 public:
  ReplayDriver(std::string traceName, TraceRun run)
      : name_(std::move(traceName)), run_(std::move(run)) {}

  // Said when the program has ended and its screen is given back.
  ~ReplayDriver() override {
    if (diverged_) {
      std::fprintf(stderr, "%s\n", divergence_.c_str());
      return;
    }
    const std::size_t left = run_.calls.size() - next_;
    if (left > 0) {
      const RecordedCall& first = run_.calls[next_];
      std::fprintf(stderr, "%s:%d: %zu recorded call%s left unused, from %s\n", name_.c_str(),
                   first.line, left, left == 1 ? "" : "s", traceCallText(first.call).c_str());
    }
  }

  int ibfind(std::string_view name) override {
    const RecordedCall* recorded = answer({TraceCallName::ibfind, 0, 0, std::string(name)});
    return recorded != nullptr ? recorded->ud : -1;
  }
  void ibpad(int ud, int address) override { answer({TraceCallName::ibpad, ud, address, {}}); }
  void ibsad(int ud, int address) override { answer({TraceCallName::ibsad, ud, address, {}}); }
  void ibclr(int ud) override { answer({TraceCallName::ibclr, ud, 0, {}}); }
  void ibwrt(int ud, std::string_view data) override {
    answer({TraceCallName::ibwrt, ud, 0, std::string(data)});
  }
  void ibrd(int ud, std::span<char> buffer) override {
    const RecordedCall* recorded =
        answer({TraceCallName::ibrd, ud, static_cast<std::int64_t>(buffer.size()), {}});
    if (recorded == nullptr) return;
    std::copy_n(recorded->bytes.begin(), std::min(recorded->bytes.size(), buffer.size()),
                buffer.begin());
  }
  void ibrdi(int ud, std::span<std::int16_t> storage, std::size_t count) override {
    const RecordedCall* recorded =
        answer({TraceCallName::ibrdi, ud, static_cast<std::int64_t>(count), {}});
    if (recorded == nullptr) return;
    // The bytes in arrival order, the first of each pair in the element's low-order byte.
    const std::size_t got = std::min(recorded->bytes.size(), storage.size() * 2);
    for (std::size_t k = 0; k < got; ++k) {
      auto element = static_cast<std::uint16_t>(storage[k / 2]);
      const auto byte = static_cast<std::uint16_t>(static_cast<unsigned char>(recorded->bytes[k]));
      element = k % 2 == 0 ? static_cast<std::uint16_t>((element & 0xFF00) | byte)
                           : static_cast<std::uint16_t>((element & 0x00FF) | (byte << 8));
      storage[k / 2] = static_cast<std::int16_t>(element);
    }
  }
  void ibrsp(int ud, std::int16_t& statusByte) override {
    const RecordedCall* recorded = answer({TraceCallName::ibrsp, ud, 0, {}});
    if (recorded != nullptr && (recorded->status.ibsta & ibsta::ERR) == 0) {
      statusByte = recorded->statusByte;
    }
  }

 private:
  static bool isPoll(const RecordedCall& recorded) {
    return recorded.call.name == TraceCallName::ibrsp;
  }

  // The recorded call that answers this one, with the status words and the cause set from
  // it; null after a divergence.
  const RecordedCall* answer(const TraceCall& call) {
    if (diverged_) return failed();
    const std::vector<RecordedCall>& calls = run_.calls;
    std::size_t at = next_;
    if (call.name != TraceCallName::ibrsp) {
      // Polls the program did not make (its wait ended sooner) are passed over.
      while (at < calls.size() && isPoll(calls[at])) ++at;
    } else if (lastPoll_ && (at == calls.size() || !isPoll(calls[at])) && lastPoll_->call == call) {
      // A wait that lasts longer than the recorded one: the last answer again.
      return given(*lastPoll_);
    }
    if (at == calls.size()) {
      return diverge(call, run_.lastLine, "the recorded run ends here; got ");
    }
    if (!(calls[at].call == call)) {
      return diverge(call, calls[at].line, "expected " + traceCallText(calls[at].call) + ", got ");
    }
    next_ = at + 1;
    lastPoll_ = isPoll(calls[at]) ? &calls[at] : nullptr;
    return given(calls[at]);
  }

  const RecordedCall* given(const RecordedCall& recorded) {
    status = recorded.status;
    cause = recorded.cause;
    return &recorded;
  }

  const RecordedCall* diverge(const TraceCall& call, int line, const std::string& what) {
    diverged_ = true;
    divergence_ = name_ + ":" + std::to_string(line) + ": " + what + traceCallText(call);
    failed();
    // The program cannot go on with the instrument: its waits and transfers end on this.
    if (stop_ != nullptr) stop_->request(kReplayLeftTheRun);
    return nullptr;
  }

  // Every call after a divergence fails as a call that the stop cut short.
  const RecordedCall* failed() {
    status = StatusWords{static_cast<std::uint16_t>(ibsta::ERR | ibsta::TIMO), iberr::EABO, 0};
    cause = "The replay stopped where the program left the recorded run";
    return nullptr;
  }

  std::string name_;
  TraceRun run_;
  std::size_t next_ = 0;                    // the next recorded call to answer
  const RecordedCall* lastPoll_ = nullptr;  // the last answer, when it was a poll
  bool diverged_ = false;
  std::string divergence_;  // the line that says where the program left the run
};

}  // namespace

std::unique_ptr<GpibDriver> makeReplayDriver(std::string traceName, TraceRun run) {
  return std::make_unique<ReplayDriver>(std::move(traceName), std::move(run));
}

}  // namespace dq
