// The Prologix-style backend. The adapter runs in controller mode with read-after-write off;
// every read is a "++read eoi" whose message comes back followed by the configured end byte
// (where it ends is gpib/prologix_end_rule.h), and every serial poll is a "++spoll"
// answered by a decimal line.
//
// At connect the peer must answer "++ver" as an adapter does; its answer also tells whether
// the adapter works through its commands in order (the Prologix firmware), so that reads
// can carry a confirming query. The answer to that query ("++eot_char") is learned then.
//
// The adapter never says that a write found no listener, so the backend asks the device:
// after a device clear and after a timed-out read it serial-polls it, and while the device
// does not answer, writes fail with ENOL as they do on a GPIB board.
//
// Each call keeps one deadline, the transfer time from its start; every loop that receives
// checks it on every pass, and no reply is kept beyond what the call needs.
#include "gpib/prologix_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "gpib/prologix_end_rule.h"
#include "gpib/prologix_link.h"
#include "gpib/prologix_reply.h"

namespace dq {
namespace {

constexpr int kDescriptor = 1;
// A serial-poll reply is a few digits and CR LF; anything longer is not one.
constexpr std::size_t kPollReplyLimit = 40;
// What the peer may send at connect before its answer to "++ver".
constexpr std::size_t kIdentifyLimit = 4096;
// How often "++ver" is repeated while a serial adapter may still be starting.
constexpr std::chrono::milliseconds kResetPoll{250};
// The query whose answer confirms that the adapter's read has ended.
constexpr std::string_view kConfirmQuery = "++eot_char\n";

// "3 s", "0.7 s": a time for the causes.
std::string secondsText(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

std::int16_t countWord(std::size_t count) {
  return static_cast<std::int16_t>(std::min<std::size_t>(count, 32767));
}

bool startsWithIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

class PrologixDriver final : public GpibDriver {
 public:
  PrologixDriver(std::unique_ptr<AdapterLink> link, const PrologixOptions& options)
      : options_(options), link_(std::move(link)) {
    rule_.endByte = static_cast<char>(options_.endByte);
    rule_.adapterIdle = adapterIdle();
    rule_.answerSoon = std::chrono::milliseconds(options_.adapterReadTimeoutMs) / 2;
    rule_.binaryQuiet = options_.binaryQuiet;
  }

  int ibfind(std::string_view name) override {
    cause.clear();
    if (name != kDeviceName) {
      fail(iberr::EDVR, ENOENT);
      return -1;
    }
    opened_ = true;
    status.ibsta = ibsta::CMPL;
    return kDescriptor;
  }

  void ibpad(int ud, int primaryAddress) override {
    cause.clear();
    if (!validDescriptor(ud)) return;
    if (primaryAddress < 0 || primaryAddress > 30) {
      fail(iberr::EARG, 0);
      return;
    }
    primary_ = primaryAddress;
    status.ibsta = ibsta::CMPL;
  }

  void ibsad(int ud, int secondaryAddress) override {
    cause.clear();
    if (!validDescriptor(ud)) return;
    if (secondaryAddress != 0 && (secondaryAddress < 96 || secondaryAddress > 126)) {
      fail(iberr::EARG, 0);
      return;
    }
    secondary_ = secondaryAddress;
    status.ibsta = ibsta::CMPL;
  }

  void ibclr(int ud) override {
    if (!startCall(ud)) return;
    if (!discardStale(deadline_ - adapterIdle(), false)) return;
    if (int error = link_->send(addressPrefix() + "++clr\n", deadline_); error != 0) {
      return linkFailure(error);
    }
    const PollOutcome probe = pollDevice();
    if (probe.kind == PollOutcome::failed) return;
    notePresence(probe);
    status.ibsta = ibsta::CMPL;
  }

  void ibwrt(int ud, std::string_view data) override {
    if (!startCall(ud)) return;
    if (presence_ == Presence::absent) {
      quietAtStart_ = false;
      const PollOutcome probe = pollDevice();
      if (probe.kind == PollOutcome::failed) return;
      notePresence(probe);
      if (presence_ == Presence::absent) {
        fail(iberr::ENOL, 0);
        cause = "The DQ2270 does not answer at GPIB address " + addressText();
        return;
      }
    }
    // A message with a query is answered, and the answer is read next: its read request
    // goes in the same send, so that the read has nothing to send.
    const bool query = data.find('?') != std::string_view::npos;
    if (!discardStale(deadline_ - options_.adapterMargin, query)) return;
    std::string line = addressPrefix() + prologix::escapeDataLine(data);
    if (query) line += readRequest();
    if (int error = link_->send(line, deadline_); error != 0) return linkFailure(error);
    if (query) prologix::requestSent(stream_, !rule_.answer.empty(), link_->now());
    status.ibsta = ibsta::CMPL;
    status.ibcnt = countWord(data.size());
  }

  void ibrd(int ud, std::span<char> buffer) override {
    if (!startCall(ud)) return;
    // A read that times out ends with a serial poll (is the device there at all?); the
    // poll's time is kept out of the read's, so that the whole call stays within the
    // transfer time.
    const LinkDeadline deadline = deadline_ - adapterIdle();
    // The answer to a query whose read request went with it has had no time to come yet,
    // unless some of it came already: the read waits before it looks.
    bool waitFirst = stream_.inProgress && !stream_.stale && !stream_.dataSinceRequest;
    if (!stream_.inProgress || stream_.stale) {
      if (buffer.empty()) return finishRead(0, false);
      if (!discardStale(deadline, true)) return;
      if (!sendReadRequest(addressPrefix(), deadline)) return;
      waitFirst = true;
    }
    std::size_t got = 0;
    for (;;) {
      const prologix::Taken taken = prologix::takeData(stream_, buffer.subspan(got));
      got += taken.count;
      if (taken.end) return finishRead(got, true);
      // A read that asked for N bytes ends as soon as N are there.
      if (got == buffer.size()) return finishRead(got, false);
      const prologix::Decision decision = decideNow();
      if (decision.next == prologix::Next::ended) continue;
      if (decision.next == prologix::Next::request) {
        if (!sendReadRequest("", deadline)) return;
        waitFirst = true;
        continue;
      }
      if (link_->now() >= deadline) {
        if (prologix::endAtDeadline(stream_)) continue;
        return readTimedOut(got);
      }
      std::string& bytes = received_;
      bytes.clear();
      if (int error = link_->receive(bytes, std::min(deadline, decision.until), waitFirst);
          error != 0) {
        return linkFailure(error);
      }
      // A full chunk may have more behind it; after a short one the next bytes are not
      // there yet.
      waitFirst = bytes.size() < kChunk;
      if (!fedInStep(bytes)) return;  // anything after the end: stale
    }
  }

  void watchStop(Cancellation* stop) override {
    GpibDriver::watchStop(stop);
    link_->watchStop(stop);
  }

  void ibrsp(int ud, std::int16_t& statusByte) override {
    if (!startCall(ud, true)) return;
    const PollOutcome poll = pollDevice();
    notePresence(poll);
    switch (poll.kind) {
      case PollOutcome::answered:
        statusByte = poll.value;
        status.ibsta = ibsta::CMPL;
        return;
      case PollOutcome::silent:
        fail(iberr::EABO, 0, ibsta::TIMO);
        cause = "No answer from the DQ2270 to a serial poll";
        return;
      case PollOutcome::garbled:
        fail(iberr::EDVR, EPROTO);
        cause = "The adapter's serial-poll reply is not a status byte";
        return;
      case PollOutcome::unterminated:
        fail(iberr::EDVR, EPROTO);
        cause = "The adapter's serial-poll reply does not end with a line feed";
        return;
      case PollOutcome::failed:
        return;
    }
  }

 private:
  enum class Presence { unknown, present, absent };
  static constexpr std::size_t kChunk = 4096;  // what one receive takes at most
  // A call that starts this soon after the last one finds the connection as it left it.
  static constexpr std::chrono::milliseconds kRecentUse{500};

  struct PollOutcome {
    // failed: the link failed or the adapter would not stop sending; the status words
    // and the cause say so already.
    enum Kind { answered, silent, garbled, unterminated, failed } kind = silent;
    std::uint8_t value = 0;
  };

  std::chrono::milliseconds adapterIdle() const {
    return std::chrono::milliseconds(options_.adapterReadTimeoutMs) + options_.adapterMargin;
  }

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

  // The start of every transfer call: the cause of an earlier failure goes, the link is
  // made if need be, and the call's deadline starts.
  bool startCall(int ud, bool serialPoll = false) {
    cause.clear();
    note.clear();
    if (!validDescriptor(ud)) return false;
    // A connection the adapter closed between calls (an adapter that drops idle clients)
    // is made again; during a message it is a failure of the transfer.
    // Serial polls in a quick run (a completion wait polls every 0.1 s) skip the check: the
    // connection was in use a moment ago, a close fails one poll, and the poll after it
    // connects again.
    const bool messageUnderWay = stream_.inProgress && !stream_.stale;
    const LinkDeadline now = link_->now();
    const bool pollingOn = serialPoll && now - lastCallStart_ < kRecentUse;
    lastCallStart_ = now;
    quietAtStart_ = false;
    if (link_->isOpen() && !messageUnderWay && !pollingOn) {
      const AdapterLink::Waiting found = link_->waiting();
      if (found == AdapterLink::Waiting::closedByPeer) closeLink();
      quietAtStart_ = found == AdapterLink::Waiting::nothing;
    }
    if (!ensureLink()) return false;
    deadline_ = link_->now() + options_.transferTimeout;
    return true;
  }

  // The connection was refused, broke or stopped taking bytes: drop it, so that the next
  // call connects again, and report the system error.
  void linkFailure(int error) {
    if (error == ECANCELED) return stopped();
    closeLink();
    fail(iberr::EDVR, error);
    switch (error) {
      case ECONNREFUSED:
        cause = "Connection refused by " + link_->name();
        break;
      case ECONNRESET:
      case EPIPE:
        cause = "The adapter closed the connection";
        break;
      case ETIMEDOUT:
        cause = "The adapter takes no more bytes";
        break;
      default:
        cause = link_->name() + ": " + std::strerror(error);
        break;
    }
  }

  // The program's stop ended the wait under way: the call fails as one that timed out, and
  // the link stays, with the rest of an answer on its way left to run out unread.
  void stopped() {
    prologix::giveUpMessage(stream_);
    fail(iberr::EABO, 0, ibsta::TIMO);
    cause = "The call was ended by the program's stop";
  }

  void closeLink() {
    link_->close();
    prologix::resetStream(stream_);
  }

  // The peer is no adapter (or not one that answers): the first call fails with EPROTO,
  // or ETIMEDOUT when nothing came at all.
  bool notAnAdapter(int error) {
    closeLink();
    fail(iberr::EDVR, error);
    cause = link_->name() + " is not a GPIB adapter";
    // Calls right after it (start-up clears, then writes) are told the same at once
    // instead of spending the connection time again on the same peer.
    notAdapterUntil_ = link_->now() + options_.connectTimeout;
    notAdapterError_ = error;
    return false;
  }

  bool ensureLink() {
    if (link_->isOpen()) return true;
    if (link_->now() < notAdapterUntil_) {
      fail(iberr::EDVR, notAdapterError_);
      cause = link_->name() + " is not a GPIB adapter";
      return false;
    }
    const LinkDeadline limit = link_->now() + options_.connectTimeout;
    if (int error = link_->open(limit); error != 0) {
      linkFailure(error);
      if (error == ETIMEDOUT) {
        cause =
            "No connection to " + link_->name() + " within " + secondsText(options_.connectTimeout);
      }
      return false;
    }
    // What is known of the device stays: a new connection to the adapter does not change
    // whether the DQ2270 answers behind it (a device found absent is asked again before
    // each write anyway).
    addressSent_.clear();
    prologix::resetStream(stream_);
    rule_.answer.clear();
    pollConfirm_.clear();
    if (link_->isSerial() && !awaitSerialAdapter(limit)) return false;
    // Configuration changes are not saved first: the adapter would otherwise write its
    // EEPROM on every change of address. The two queries at the end tell what answers
    // the confirming query, and that this is an adapter at all.
    const std::string setup =
        "++savecfg 0\n++mode 1\n++auto 0\n++eoi 1\n++eos 3\n++eot_enable 1\n"
        "++eot_char " +
        std::to_string(options_.endByte) + "\n++read_tmo_ms " +
        std::to_string(options_.adapterReadTimeoutMs) + "\n" + std::string(kConfirmQuery) +
        "++ver\n";
    if (int error = link_->send(setup, limit); error != 0) {
      linkFailure(error);
      return false;
    }
    if (!identify(limit)) return false;
    if (connectedBefore_) note = "reconnected to " + link_->name();
    connectedBefore_ = true;
    return true;
  }

  // An Arduino-based adapter restarts when its port opens and ignores commands meanwhile:
  // asks "++ver" until a line comes back.
  bool awaitSerialAdapter(LinkDeadline limit) {
    const LinkDeadline resetLimit = std::min(limit, link_->now() + options_.adapterResetWait);
    std::string bytes;
    for (;;) {
      if (int error = link_->send("++ver\n", resetLimit); error != 0) {
        linkFailure(error);
        return false;
      }
      const LinkDeadline askAgain = std::min(resetLimit, link_->now() + kResetPoll);
      bool waitFirst = true;
      while (link_->now() < askAgain) {
        if (int error = link_->receive(bytes, askAgain, waitFirst); error != 0) {
          linkFailure(error);
          return false;
        }
        waitFirst = true;
        if (prologix::completeLineLength(bytes) != 0) return true;
        if (bytes.size() > kIdentifyLimit) return notAnAdapter(EPROTO);
      }
      if (link_->now() >= resetLimit) return notAnAdapter(bytes.empty() ? ETIMEDOUT : EPROTO);
    }
  }

  // Reads the peer's lines until its answer to "++ver"; the line just before it, when it
  // is the end byte's number, is the answer to the confirming query.
  bool identify(LinkDeadline limit) {
    std::string bytes;
    std::string previous;
    std::size_t seen = 0;
    bool waitFirst = true;
    for (;;) {
      while (const std::size_t length = prologix::completeLineLength(bytes)) {
        const std::string line = bytes.substr(0, length);
        bytes.erase(0, length);
        if (!prologix::looksLikeAdapterVersion(line)) {
          previous = line;
          continue;
        }
        const std::optional<int> eot = prologix::parseDecimalLine(previous);
        // Only the Prologix firmware is known to finish a read before it takes the next
        // command; others may stop the read, and get no queries during one.
        if (startsWithIgnoringCase(line, "prologix") && eot && *eot == options_.endByte &&
            previous.back() == '\n') {
          rule_.answer = previous;
          pollConfirm_ = line;
        }
        return true;  // bytes after the answer belong to nothing
      }
      if (seen > kIdentifyLimit) return notAnAdapter(EPROTO);
      if (link_->now() >= limit) return notAnAdapter(seen == 0 ? ETIMEDOUT : EPROTO);
      const std::size_t before = bytes.size();
      const int error = link_->receive(bytes, limit, waitFirst);
      waitFirst = true;
      seen += bytes.size() - before;
      if (error == ECONNRESET && seen > 0) return notAnAdapter(EPROTO);
      if (error != 0) {
        linkFailure(error);
        return false;
      }
    }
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

  // "++read eoi", with the confirming query when the adapter gets them.
  std::string readRequest() const {
    std::string request = "++read eoi\n";
    if (!rule_.answer.empty()) request += kConfirmQuery;
    return request;
  }

  bool sendReadRequest(const std::string& prefix, LinkDeadline deadline) {
    if (int error = link_->send(prefix + readRequest(), deadline); error != 0) {
      linkFailure(error);
      return false;
    }
    prologix::requestSent(stream_, !rule_.answer.empty(), link_->now());
    return true;
  }

  prologix::Decision decideNow() { return prologix::decide(stream_, rule_, link_->now()); }

  // Sorts bytes that arrived into the stream. False (the call failed, the connection is
  // closed so that the next call sets it up afresh) when they broke the order of answers
  // and messages: no byte of uncertain ownership is handed out.
  bool fedInStep(std::string_view bytes, std::string* other = nullptr) {
    prologix::feed(stream_, rule_, bytes, link_->now(), other);
    const prologix::StreamFault fault = stream_.fault;
    if (fault == prologix::StreamFault::none) return true;
    closeLink();
    fail(iberr::EDVR, EPROTO);
    switch (fault) {
      case prologix::StreamFault::answerBeforeData:
        cause = "The adapter answered before the DQ2270's data came";
        break;
      case prologix::StreamFault::answerMissing:
        cause = "The adapter's answers are out of step with its reads";
        break;
      case prologix::StreamFault::dataAfterAnswer:
      case prologix::StreamFault::none:
        cause = "The adapter sent data after its read had ended";
        break;
    }
    return false;
  }

  // The adapter keeps sending past the deadline.
  bool flooded() {
    closeLink();
    fail(iberr::EABO, 0, ibsta::TIMO);
    cause = "The adapter does not stop sending";
    return false;
  }

  // Drops whatever the adapter sent that nobody asked for. A read left before its message
  // ended is first let run out, so that its tail cannot pass for the next reply. Before a
  // read request (`beforeRead`) the bytes already there are read and dropped too; before
  // anything else they are left to the next receive, where owed answers are taken out
  // and any other byte spoils only the reply it comes before. False (with the status words
  // set) when the link failed or the bytes would not stop.
  bool discardStale(LinkDeadline deadline, bool beforeRead) {
    bool waitFirst = false;
    bool arriving = false;     // the last pass brought bytes
    bool readInDrain = false;  // the connection was read here
    while (stream_.inProgress) {
      const prologix::Decision decision = decideNow();
      if (decision.next != prologix::Next::wait) break;
      if (link_->now() >= deadline) {
        // Still sending: more than any message. Quiet: the end is left to come unseen, and
        // the answer owed with it stays owed.
        if (arriving) return flooded();
        break;
      }
      std::string& bytes = received_;
      bytes.clear();
      readInDrain = true;
      if (int error = link_->receive(bytes, std::min(deadline, decision.until), waitFirst);
          error != 0) {
        linkFailure(error);
        return false;
      }
      waitFirst = bytes.size() < kChunk;
      arriving = !bytes.empty();
      if (!fedInStep(bytes)) return false;
      stream_.data.clear();
    }
    prologix::abandonMessage(stream_);
    if (!beforeRead) return true;
    // The look at the call's start already found nothing there, and nothing came since.
    if (quietAtStart_ && !readInDrain) return true;
    for (;;) {
      std::string& bytes = received_;
      bytes.clear();
      if (int error = link_->receive(bytes, link_->now(), false); error != 0) {
        linkFailure(error);
        return false;
      }
      if (bytes.empty()) return true;
      if (!fedInStep(bytes)) return false;
      if (link_->now() >= deadline) return flooded();
    }
  }

  void finishRead(std::size_t count, bool end) {
    if (count > 0) presence_ = Presence::present;
    status.ibsta = static_cast<std::uint16_t>(ibsta::CMPL | (end ? ibsta::END : 0));
    status.ibcnt = countWord(count);
  }

  // No end within the transfer time: the bytes that came stay in the buffer, and a serial
  // poll finds out whether the device is there at all.
  void readTimedOut(std::size_t count) {
    const bool anyByte = stream_.messageBytes > 0;
    prologix::giveUpMessage(stream_);
    const PollOutcome probe = pollDevice();
    fail(iberr::EABO, countWord(count), ibsta::TIMO);
    cause = anyByte ? "The adapter gave up the read: the DQ2270 stopped sending within its message"
                    : "No answer from the DQ2270 within " + secondsText(options_.transferTimeout);
    if (probe.kind == PollOutcome::failed) {
      closeLink();
      return;
    }
    notePresence(probe);
  }

  PollOutcome pollDevice() {
    PollOutcome outcome;
    // After a read that used its time the stale bytes still get a moment of their own.
    const LinkDeadline drainUntil =
        std::min(deadline_, std::max(deadline_ - adapterIdle(),
                                     link_->now() + LinkClock::duration(options_.adapterMargin)));
    if (!discardStale(drainUntil, false)) {
      outcome.kind = PollOutcome::failed;
      return outcome;
    }
    const LinkDeadline pollDeadline = std::min(deadline_, link_->now() + adapterIdle());
    // An adapter that works through its commands in order answers "++ver" once the poll
    // is over, with a reply or silently: the version line ends the reply, however late.
    const std::string& confirm = pollConfirm_;
    // The request and the reply keep their storage from poll to poll: a completion wait
    // polls ten times a second for as long as the digitizer takes.
    std::string& request = pollRequest_;
    request.assign("++spoll ");
    request += addressText();
    request += '\n';
    if (!confirm.empty()) request += "++ver\n";
    if (int error = link_->send(request, pollDeadline); error != 0) {
      linkFailure(error);
      outcome.kind = PollOutcome::failed;
      return outcome;
    }
    std::string& reply = pollReply_;
    reply.clear();
    for (;;) {
      if (!confirm.empty()) {
        if (const std::size_t at = reply.find(confirm); at != std::string::npos) {
          const std::string_view line = std::string_view(reply).substr(0, at);
          if (line.empty()) {
            outcome.kind = PollOutcome::silent;
          } else if (line.back() != '\n') {
            outcome.kind = PollOutcome::unterminated;
          } else {
            const auto value = prologix::parseSerialPollReply(line);
            outcome.kind = value ? PollOutcome::answered : PollOutcome::garbled;
            outcome.value = value.value_or(0);
          }
          if (at + confirm.size() < reply.size()) outOfStepPoll(outcome);
          return outcome;
        }
        if (reply.size() > kPollReplyLimit + confirm.size()) {
          outcome.kind = PollOutcome::garbled;
          outOfStepPoll(outcome);
          return outcome;
        }
      } else if (const std::size_t length = prologix::completeLineLength(reply); length != 0) {
        const auto value =
            prologix::parseSerialPollReply(std::string_view(reply).substr(0, length));
        outcome.kind = value ? PollOutcome::answered : PollOutcome::garbled;
        outcome.value = value.value_or(0);
        return outcome;
      }
      if (reply.size() > kPollReplyLimit) {
        outcome.kind = PollOutcome::garbled;
        return outcome;
      }
      if (link_->now() >= pollDeadline) {
        outcome.kind = reply.empty() ? PollOutcome::silent : PollOutcome::unterminated;
        // The confirmation is still to come, and perhaps the reply before it: no later
        // byte on this connection has a certain owner.
        if (!confirm.empty()) closeLink();
        return outcome;
      }
      std::string& bytes = received_;
      bytes.clear();
      if (int error = link_->receive(bytes, pollDeadline, true); error != 0) {
        linkFailure(error);
        outcome.kind = PollOutcome::failed;
        return outcome;
      }
      // Answers still owed to earlier reads come first; they are taken out here.
      if (!fedInStep(bytes, &reply)) {
        outcome.kind = PollOutcome::failed;
        return outcome;
      }
    }
  }

  // The poll's reply broke the order of the adapter's answers: the connection is set up
  // afresh before the next call.
  void outOfStepPoll(PollOutcome& outcome) {
    closeLink();
    if (outcome.kind == PollOutcome::answered) outcome.kind = PollOutcome::garbled;
  }

  void notePresence(const PollOutcome& poll) {
    if (poll.kind == PollOutcome::answered) presence_ = Presence::present;
    if (poll.kind == PollOutcome::silent) presence_ = Presence::absent;
  }

  PrologixOptions options_;
  std::unique_ptr<AdapterLink> link_;
  prologix::EndRule rule_;
  prologix::Stream stream_;
  bool opened_ = false;
  bool connectedBefore_ = false;  // a connection was set up once already
  // The peer was found to be no adapter: until then, calls fail with that at once.
  LinkDeadline notAdapterUntil_{};
  LinkDeadline lastCallStart_{};  // of the last transfer call
  // The call's look at the connection found nothing to read, and nothing was sent or
  // read since: a drain before a read request has nothing to read either.
  bool quietAtStart_ = false;
  int notAdapterError_ = 0;
  int primary_ = 0;
  int secondary_ = 0;
  std::string pollRequest_;  // the last serial poll's request and reply
  std::string pollReply_;
  std::string pollConfirm_;  // the "++ver" answer that ends a serial poll, when it is asked
  std::string addressSent_;  // the "++addr" line the adapter has on this connection
  Presence presence_ = Presence::unknown;
  LinkDeadline deadline_{};  // the current call's
  std::string received_;     // one receive's bytes (kept for its capacity)
};

}  // namespace

std::unique_ptr<GpibDriver> makePrologixDriver(std::unique_ptr<AdapterLink> link,
                                               const PrologixOptions& options) {
  return std::make_unique<PrologixDriver>(std::move(link), options);
}

std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText,
                                               const PrologixOptions& options) {
  std::optional<LinkTarget> resolved = resolveLinkTarget(target, errorText);
  if (!resolved) return nullptr;
  return makePrologixDriver(std::make_unique<PrologixLink>(std::move(*resolved)), options);
}

std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText) {
  return makePrologixDriver(target, errorText, PrologixOptions{});
}

}  // namespace dq
