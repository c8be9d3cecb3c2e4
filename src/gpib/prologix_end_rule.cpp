#include "gpib/prologix_end_rule.h"

#include <algorithm>

namespace dq::prologix {
namespace {

void addData(Stream& stream, char byte, RuleTime now) {
  stream.data += byte;
  ++stream.messageBytes;
  if (!isText(byte)) stream.binary = true;
  stream.lastDataAt = now;
  stream.dataSinceRequest = true;
}

// How many bytes of the current request's answer the pending tail holds.
std::size_t answerBytesPending(const Stream& stream) {
  if (stream.endPending) return stream.pending.size() - 1;
  if (stream.answerPending) return stream.pending.size();
  return 0;
}

// The current request's answer, still to come, becomes owed ahead of anything later.
void oweCurrentAnswer(Stream& stream) {
  if (!stream.answerOwed) return;
  if (stream.owedAhead == 0) stream.aheadMatched = answerBytesPending(stream);
  ++stream.owedAhead;
  stream.answerOwed = false;
}

void clearPending(Stream& stream) {
  stream.pending.clear();
  stream.endPending = false;
  stream.answerPending = false;
  stream.endConfirmed = false;
}

// The message's end was found; the current request's answer, when it is still to come,
// is the next thing the adapter sends.
void completeMessage(Stream& stream) {
  stream.complete = true;
  oweCurrentAnswer(stream);
  clearPending(stream);
  stream.requestNeeded = false;
}

// The pending tail turned out to be data.
void pendingIsData(Stream& stream, RuleTime now) {
  const std::string was = std::move(stream.pending);
  clearPending(stream);
  for (char byte : was) addData(stream, byte, now);
}

void messageByte(Stream& stream, const EndRule& rule, char byte, RuleTime now) {
  const std::string& answer = rule.answer;
  stream.lastActivity = now;
  if (stream.endPending && stream.answerOwed) {
    const std::size_t matched = stream.pending.size() - 1;
    if (matched < answer.size() && byte == answer[matched]) {
      stream.pending += byte;
      if (matched + 1 < answer.size()) return;
      stream.answerOwed = false;
      if (now - stream.endByteAt < rule.answerSoon) {
        completeMessage(stream);
        return;
      }
      // A late answer: the adapter may have given the read up right after a data byte
      // that equals the end byte, or the answer was held up on the way. The byte stays
      // open and the read is asked for again.
      stream.pending.assign(1, rule.endByte);
      stream.requestNeeded = true;
      stream.endConfirmed = true;
      return;
    }
    pendingIsData(stream, now);
  } else if (stream.endPending) {
    pendingIsData(stream, now);
  } else if (stream.answerPending) {
    const std::size_t matched = stream.pending.size();
    if (byte == answer[matched]) {
      stream.pending += byte;
      if (matched + 1 < answer.size()) return;
      stream.pending.clear();
      stream.answerPending = false;
      stream.answerOwed = false;
      if (!stream.dataSinceRequest && now - stream.lastDataAt < rule.answerSoon) {
        // No read ends that soon without data: the adapter answered out of turn.
        stream.fault = StreamFault::answerBeforeData;
        return;
      }
      // The adapter gave the read up (an instrument pause longer than its read timeout).
      stream.requestNeeded = true;
      return;
    }
    pendingIsData(stream, now);
  }
  if (byte == rule.endByte) {
    if (!stream.binary && stream.messageBytes > 0) {
      completeMessage(stream);  // the end byte after text
      return;
    }
    stream.pending.assign(1, byte);
    stream.endPending = true;
    stream.endByteAt = now;
    return;
  }
  if (stream.answerOwed && !answer.empty() && byte == answer[0] &&
      (!stream.dataSinceRequest || now - stream.lastDataAt >= rule.answerSoon)) {
    stream.pending.assign(1, byte);
    stream.answerPending = true;  // answers are at least two bytes: digits and LF
    return;
  }
  addData(stream, byte, now);
}

}  // namespace

bool isText(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  return c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E);
}

void requestSent(Stream& stream, bool withAnswer, RuleTime now) {
  if (!stream.inProgress) {
    stream.inProgress = true;
    stream.complete = false;
    stream.binary = false;
    stream.messageBytes = 0;
    stream.data.clear();
    clearPending(stream);
  }
  stream.requestNeeded = false;
  stream.dataSinceRequest = false;
  if (withAnswer) stream.answerOwed = true;
  stream.lastActivity = now;
  stream.lastDataAt = now;
}

void abandonMessage(Stream& stream) {
  oweCurrentAnswer(stream);  // it still comes, after the bytes already matched of it
  stream.inProgress = false;
  stream.complete = false;
  stream.stale = false;
  stream.requestNeeded = false;
  stream.data.clear();
  clearPending(stream);
}

void giveUpMessage(Stream& stream) {
  if (!stream.inProgress) return;
  stream.stale = true;
  stream.data.clear();
}

void resetStream(Stream& stream) {
  stream = Stream{};
}

void feed(Stream& stream, const EndRule& rule, std::string_view bytes, RuleTime now,
          std::string* other) {
  const std::string& answer = rule.answer;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (stream.fault != StreamFault::none) return;
    const char byte = bytes[i];
    if (stream.owedAhead > 0) {
      if (stream.aheadMatched < answer.size() && byte == answer[stream.aheadMatched]) {
        if (++stream.aheadMatched == answer.size()) {
          --stream.owedAhead;
          stream.aheadMatched = 0;
        }
        continue;
      }
      // An owed answer did not come first: whose the bytes are is no longer certain.
      stream.fault = StreamFault::answerMissing;
      return;
    }
    if (!stream.inProgress || stream.complete) {
      // No message is being read: the rest of the arrival is someone else's, whole.
      if (other != nullptr) other->append(bytes.substr(i));
      return;
    }
    if (stream.requestNeeded) {
      // The adapter said its read ended; nothing of the message comes before it is asked
      // for again.
      stream.fault = StreamFault::dataAfterAnswer;
      return;
    }
    // Within one arrival only its first byte can come after a gap: once a data byte of it
    // was taken, the bytes up to the next end byte are data, taken in one go.
    if (!stream.endPending && !stream.answerPending && stream.messageBytes > 0 &&
        stream.lastDataAt == now) {
      const std::size_t end = std::min(bytes.find(rule.endByte, i), bytes.size());
      if (end > i) {
        const std::string_view run = bytes.substr(i, end - i);
        if (!stream.binary) {
          stream.binary = std::any_of(run.begin(), run.end(), [](char c) { return !isText(c); });
        }
        stream.data.append(run);
        stream.messageBytes += run.size();
        stream.dataSinceRequest = true;
        stream.lastActivity = now;
        i = end - 1;
        continue;
      }
    }
    messageByte(stream, rule, byte, now);
  }
}

Decision decide(Stream& stream, const EndRule& rule, RuleTime now) {
  if (!stream.inProgress || stream.complete) return {Next::ended, now};
  if (stream.requestNeeded) return {Next::request, now};
  if (rule.answer.empty()) {
    RuleTime until = RuleTime::max();
    if (stream.endPending) {
      const RuleTime quietEnd = stream.endByteAt + rule.binaryQuiet;
      if (now >= quietEnd) {
        completeMessage(stream);
        return {Next::ended, now};
      }
      until = quietEnd;
    }
    const RuleTime idle = stream.lastActivity + rule.adapterIdle;
    if (now >= idle) return {Next::request, now};
    return {Next::wait, std::min(until, idle)};
  }
  // The answers say when the adapter's read ended, however long they take to come.
  return {Next::wait, RuleTime::max()};
}

bool endAtDeadline(Stream& stream) {
  if (!stream.inProgress || stream.complete || !stream.endPending || !stream.endConfirmed) {
    return false;
  }
  completeMessage(stream);
  return true;
}

Taken takeData(Stream& stream, std::span<char> out) {
  Taken taken;
  if (!stream.inProgress || stream.stale || stream.fault != StreamFault::none) return taken;
  taken.count = std::min(out.size(), stream.data.size());
  std::copy_n(stream.data.begin(), taken.count, out.begin());
  stream.data.erase(0, taken.count);
  if (stream.complete && stream.data.empty()) {
    taken.end = true;
    stream.inProgress = false;
    stream.complete = false;
  }
  return taken;
}

}  // namespace dq::prologix
