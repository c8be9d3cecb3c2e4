// The Prologix-style backend. The adapter runs in controller mode with read-after-write off;
// every read is a "++read eoi" whose message comes back followed by the configured end byte,
// and every serial poll is a "++spoll" answered by a decimal line.
//
// The adapter never says that a write found no listener, so the backend asks the device:
// after a device clear and after a timed-out read it serial-polls it, and while the device
// does not answer, writes fail with ENOL as they do on a GPIB board.
#include "gpib/prologix_driver.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "gpib/prologix_link.h"
#include "gpib/prologix_reply.h"

namespace dq {
namespace {

constexpr int kDescriptor = 1;

std::int16_t countWord(std::size_t count) {
  return static_cast<std::int16_t>(std::min<std::size_t>(count, 32767));
}

class PrologixDriver final : public GpibDriver {
 public:
  PrologixDriver(LinkTarget target, const PrologixOptions& options)
      : options_(options), link_(std::move(target)) {
    message_.endByte = static_cast<char>(options_.endByte);
  }

  int ibfind(std::string_view name) override {
    if (name != kDeviceName) {
      fail(iberr::EDVR, ENOENT);
      return -1;
    }
    opened_ = true;
    status.ibsta = ibsta::CMPL;
    return kDescriptor;
  }

  void ibpad(int ud, int primaryAddress) override {
    if (!validDescriptor(ud)) return;
    if (primaryAddress < 0 || primaryAddress > 30) {
      fail(iberr::EARG, 0);
      return;
    }
    primary_ = primaryAddress;
    status.ibsta = ibsta::CMPL;
  }

  void ibsad(int ud, int secondaryAddress) override {
    if (!validDescriptor(ud)) return;
    if (secondaryAddress != 0 && (secondaryAddress < 96 || secondaryAddress > 126)) {
      fail(iberr::EARG, 0);
      return;
    }
    secondary_ = secondaryAddress;
    status.ibsta = ibsta::CMPL;
  }

  void ibclr(int ud) override {
    if (!validDescriptor(ud) || !ensureLink()) return;
    if (int error = discardStale(); error != 0) return linkFailure(error);
    if (int error = link_.send(addressPrefix() + "++clr\n", transferDeadline()); error != 0) {
      return linkFailure(error);
    }
    const PollOutcome probe = pollDevice();
    if (probe.kind == PollOutcome::linkError) return linkFailure(probe.error);
    notePresence(probe);
    status.ibsta = ibsta::CMPL;
  }

  void ibwrt(int ud, std::string_view data) override {
    if (!validDescriptor(ud) || !ensureLink()) return;
    if (presence_ == Presence::absent) {
      const PollOutcome probe = pollDevice();
      if (probe.kind == PollOutcome::linkError) return linkFailure(probe.error);
      notePresence(probe);
      if (presence_ == Presence::absent) {
        fail(iberr::ENOL, 0);
        return;
      }
    }
    if (int error = discardStale(); error != 0) return linkFailure(error);
    const std::string line = addressPrefix() + prologix::escapeDataLine(data);
    if (int error = link_.send(line, transferDeadline()); error != 0) return linkFailure(error);
    status.ibsta = ibsta::CMPL;
    status.ibcnt = countWord(data.size());
  }

  void ibrd(int ud, std::span<char> buffer) override {
    if (!validDescriptor(ud) || !ensureLink()) return;
    // A read that times out ends with a serial poll (is the device there at all?); the
    // poll's time is kept out of the read's, so that the whole call stays within the
    // transfer time.
    const LinkDeadline deadline = transferDeadline() - adapterIdle();
    if (!message_.inProgress) {
      if (buffer.empty()) return finishRead(0, false);
      if (int error = discardStale(); error != 0) return linkFailure(error);
      if (int error = link_.send(addressPrefix() + "++read eoi\n", deadline); error != 0) {
        return linkFailure(error);
      }
      prologix::beginMessage(message_);
      lastActivity_ = LinkClock::now();
    }
    std::size_t got = 0;
    for (;;) {
      const prologix::Taken taken = prologix::takeData(message_, buffer.subspan(got));
      got += taken.count;
      if (taken.end) return finishRead(got, true);
      if (got == buffer.size()) {
        const std::optional<int> error = endFollowsAtOnce();
        if (!error) return finishRead(got, prologix::takeData(message_, {}).end);
        return linkFailure(*error);
      }
      const LinkDeadline now = LinkClock::now();
      if (now >= deadline) return readTimedOut(got);
      LinkDeadline waitUntil = deadline;
      if (prologix::endPending(message_)) {
        waitUntil = std::min(lastByte_ + endQuiet(), deadline);
      } else if (now >= lastActivity_ + adapterIdle()) {
        // The adapter has given the read up; ask again if it can finish before the deadline.
        if (now + adapterIdle() <= deadline) {
          if (int error = link_.send("++read eoi\n", deadline); error != 0) {
            return linkFailure(error);
          }
          lastActivity_ = LinkClock::now();
          continue;
        }
      } else {
        waitUntil = std::min(lastActivity_ + adapterIdle(), deadline);
      }
      std::string bytes;
      if (int error = link_.receive(bytes, waitUntil); error != 0) return linkFailure(error);
      if (!bytes.empty()) {
        prologix::appendReceived(message_, bytes);
        lastActivity_ = lastByte_ = LinkClock::now();
      } else if (prologix::endPending(message_) && LinkClock::now() >= lastByte_ + endQuiet()) {
        prologix::confirmEnd(message_);
      }
    }
  }

  void ibrsp(int ud, std::int16_t& statusByte) override {
    if (!validDescriptor(ud) || !ensureLink()) return;
    const PollOutcome poll = pollDevice();
    notePresence(poll);
    switch (poll.kind) {
      case PollOutcome::answered:
        statusByte = poll.value;
        status.ibsta = ibsta::CMPL;
        return;
      case PollOutcome::silent:
        fail(iberr::EABO, 0, ibsta::TIMO);
        return;
      case PollOutcome::garbled:
        fail(iberr::EDVR, EPROTO);
        return;
      case PollOutcome::linkError:
        return linkFailure(poll.error);
    }
  }

 private:
  enum class Presence { unknown, present, absent };

  struct PollOutcome {
    enum Kind { answered, silent, garbled, linkError } kind = silent;
    std::uint8_t value = 0;
    int error = 0;
  };

  std::chrono::milliseconds adapterIdle() const {
    return std::chrono::milliseconds(options_.adapterReadTimeoutMs) + options_.adapterMargin;
  }
  std::chrono::milliseconds endQuiet() const {
    return link_.isSerial() ? options_.endQuietSerial : options_.endQuietTcp;
  }
  LinkDeadline transferDeadline() const { return LinkClock::now() + options_.transferTimeout; }

  void fail(std::int16_t code, int count, std::uint16_t extraBits = 0) {
    status.ibsta = static_cast<std::uint16_t>(ibsta::ERR | extraBits);
    status.iberr = code;
    status.ibcnt = static_cast<std::int16_t>(count);
  }

  bool validDescriptor(int ud) {
    if (opened_ && ud == kDescriptor) return true;
    fail(iberr::EARG, 0);
    return false;
  }

  // The connection was refused, broke or stopped taking bytes: drop it, so that the next
  // call connects again, and report the system error.
  void linkFailure(int error) {
    link_.close();
    prologix::abandonMessage(message_);
    fail(iberr::EDVR, error);
  }

  bool ensureLink() {
    if (link_.isOpen()) return true;
    if (int error = link_.open(LinkClock::now() + options_.connectTimeout); error != 0) {
      linkFailure(error);
      return false;
    }
    addressSent_.clear();
    presence_ = Presence::unknown;
    prologix::abandonMessage(message_);
    // Configuration changes are not saved first: the adapter would otherwise write its
    // EEPROM on every change of address.
    const std::string setup =
        "++savecfg 0\n++mode 1\n++auto 0\n++eoi 1\n++eos 3\n++eot_enable 1\n"
        "++eot_char " +
        std::to_string(options_.endByte) + "\n++read_tmo_ms " +
        std::to_string(options_.adapterReadTimeoutMs) + "\n";
    if (int error = link_.send(setup, transferDeadline()); error != 0) {
      linkFailure(error);
      return false;
    }
    return true;
  }

  std::string addressText() const {
    std::string text = std::to_string(primary_);
    if (secondary_ != 0) text += " " + std::to_string(secondary_);
    return text;
  }

  // "++addr ..." when the address differs from the one the adapter has, else nothing.
  std::string addressPrefix() {
    std::string line = "++addr " + addressText() + "\n";
    if (line == addressSent_) return {};
    addressSent_ = line;
    return line;
  }

  // Drops whatever the adapter sent that nobody asked for. A read left before its message
  // ended is first let run out, so that its tail cannot pass for the next reply.
  int discardStale() {
    const LinkDeadline deadline = transferDeadline();
    while (message_.inProgress && !message_.complete) {
      LinkDeadline waitUntil;
      if (prologix::endPending(message_)) {
        waitUntil = lastByte_ + endQuiet();
      } else {
        waitUntil = lastActivity_ + adapterIdle();
      }
      waitUntil = std::min(waitUntil, deadline);
      std::string bytes;
      if (int error = link_.receive(bytes, waitUntil); error != 0) return error;
      if (bytes.empty()) {
        if (LinkClock::now() >= waitUntil) break;
        continue;
      }
      prologix::appendReceived(message_, bytes);
      // Only the last byte matters for the end; keep no more.
      message_.held.erase(0, message_.held.size() - 1);
      lastActivity_ = lastByte_ = LinkClock::now();
    }
    prologix::abandonMessage(message_);
    for (;;) {
      std::string bytes;
      if (int error = link_.receive(bytes, LinkClock::now()); error != 0) return error;
      if (bytes.empty() || LinkClock::now() >= deadline) return 0;
    }
  }

  // After a read that filled its buffer: when exactly the end byte follows at once, waits
  // for the quiet that confirms it, so that such a read reports END. Never waits for data.
  // The errno of a broken link, else nothing.
  std::optional<int> endFollowsAtOnce() {
    if (!message_.inProgress || message_.complete || prologix::dataAvailable(message_) != 0) {
      return std::nullopt;
    }
    std::string bytes;
    if (int error = link_.receive(bytes, LinkClock::now()); error != 0) return error;
    if (!bytes.empty()) {
      prologix::appendReceived(message_, bytes);
      lastActivity_ = lastByte_ = LinkClock::now();
    }
    while (prologix::endPending(message_) && prologix::dataAvailable(message_) == 0) {
      const LinkDeadline quietUntil = lastByte_ + endQuiet();
      bytes.clear();
      if (int error = link_.receive(bytes, quietUntil); error != 0) return error;
      if (!bytes.empty()) {
        prologix::appendReceived(message_, bytes);
        lastActivity_ = lastByte_ = LinkClock::now();
      } else if (LinkClock::now() >= quietUntil) {
        prologix::confirmEnd(message_);
      }
    }
    return std::nullopt;
  }

  void finishRead(std::size_t count, bool end) {
    if (count > 0) presence_ = Presence::present;
    status.ibsta = static_cast<std::uint16_t>(ibsta::CMPL | (end ? ibsta::END : 0));
    status.ibcnt = countWord(count);
  }

  // No end within the transfer time: the bytes that came stay in the buffer, and a serial
  // poll finds out whether the device is there at all.
  void readTimedOut(std::size_t count) {
    prologix::abandonMessage(message_);
    fail(iberr::EABO, countWord(count), ibsta::TIMO);
    const PollOutcome probe = pollDevice();
    if (probe.kind == PollOutcome::linkError) {
      link_.close();
      return;
    }
    notePresence(probe);
  }

  PollOutcome pollDevice() {
    PollOutcome outcome;
    if (int error = discardStale(); error != 0) {
      outcome.kind = PollOutcome::linkError;
      outcome.error = error;
      return outcome;
    }
    const LinkDeadline deadline = LinkClock::now() + adapterIdle();
    if (int error = link_.send("++spoll " + addressText() + "\n", deadline); error != 0) {
      outcome.kind = PollOutcome::linkError;
      outcome.error = error;
      return outcome;
    }
    std::string reply;
    for (;;) {
      if (int error = link_.receive(reply, deadline); error != 0) {
        outcome.kind = PollOutcome::linkError;
        outcome.error = error;
        return outcome;
      }
      if (const std::size_t length = prologix::completeLineLength(reply); length != 0) {
        const auto value =
            prologix::parseSerialPollReply(std::string_view(reply).substr(0, length));
        outcome.kind = value ? PollOutcome::answered : PollOutcome::garbled;
        outcome.value = value.value_or(0);
        return outcome;
      }
      if (LinkClock::now() >= deadline) {
        outcome.kind = PollOutcome::silent;
        return outcome;
      }
    }
  }

  void notePresence(const PollOutcome& poll) {
    if (poll.kind == PollOutcome::answered) presence_ = Presence::present;
    if (poll.kind == PollOutcome::silent) presence_ = Presence::absent;
  }

  PrologixOptions options_;
  PrologixLink link_;
  bool opened_ = false;
  int primary_ = 0;
  int secondary_ = 0;
  std::string addressSent_;  // the "++addr" line the adapter has on this connection
  Presence presence_ = Presence::unknown;
  prologix::MessageAssembly message_;
  LinkDeadline lastActivity_{};  // the last read request or byte of the current message
  LinkDeadline lastByte_{};      // the arrival of the last byte of the current message
};

}  // namespace

std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText,
                                               const PrologixOptions& options) {
  std::optional<LinkTarget> resolved = resolveLinkTarget(target, errorText);
  if (!resolved) return nullptr;
  return std::make_unique<PrologixDriver>(std::move(*resolved), options);
}

std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText) {
  return makePrologixDriver(target, errorText, PrologixOptions{});
}

}  // namespace dq
