#include "gpib/prologix_end_rule.h"

#include <algorithm>

namespace dq::prologix {
namespace {

void addData(Stream& stream, char byte, RuleTime now) {
  stream.data += byte;
  ++stream.messageBytes;
  if (!isText(byte)) stream.binary = true;
  stream.lastDataAt = now;
}

// The message's end was found; the current request's answer, when it is still to come,
// is the next thing the adapter sends.
void completeMessage(Stream& stream) {
  stream.complete = true;
  stream.pending.clear();
  stream.endPending = false;
  stream.answerPending = false;
  stream.requestNeeded = false;
  if (stream.answerOwed) {
    ++stream.owedAhead;
    stream.answerOwed = false;
  }
}

// The pending tail turned out to be data.
void pendingIsData(Stream& stream, RuleTime now) {
  const std::string was = std::move(stream.pending);
  stream.pending.clear();
  stream.endPending = false;
  stream.answerPending = false;
  for (char byte : was) addData(stream, byte, now);
}

void messageByte(Stream& stream, const EndRule& rule, char byte, RuleTime now) {
  const std::string& answer = rule.answer;
  stream.lastActivity = now;
  if (stream.endPending) {
    const std::size_t matched = stream.pending.size() - 1;
    if (stream.answerOwed && matched < answer.size() && byte == answer[matched]) {
      stream.pending += byte;
      if (matched + 1 < answer.size()) return;
      stream.answerOwed = false;
      if (now - stream.endByteAt < rule.answerSoon) {
        completeMessage(stream);
        return;
      }
      // A late answer: the adapter may have given the read up right after a data byte
      // that equals the end byte. The byte stays open and the read is asked for again.
      stream.pending.assign(1, rule.endByte);
      stream.requestNeeded = true;
      return;
    }
    pendingIsData(stream, now);
  } else if (stream.answerPending) {
    const std::size_t matched = stream.pending.size();
    if (byte == answer[matched]) {
      stream.pending += byte;
      if (matched + 1 < answer.size()) return;
      // The adapter gave the read up (an instrument pause longer than its read timeout).
      stream.pending.clear();
      stream.answerPending = false;
      stream.answerOwed = false;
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
      now - stream.lastDataAt >= rule.answerSoon) {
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
    stream.pending.clear();
    stream.endPending = false;
    stream.answerPending = false;
  }
  stream.requestNeeded = false;
  if (withAnswer) stream.answerOwed = true;
  stream.lastActivity = now;
  stream.lastDataAt = now;
}

void abandonMessage(Stream& stream) {
  if (stream.answerOwed) {
    // Its answer still comes, after the bytes already matched of it.
    std::size_t matched = 0;
    if (stream.endPending) matched = stream.pending.size() - 1;
    if (stream.answerPending) matched = stream.pending.size();
    if (stream.owedAhead == 0) stream.aheadMatched = matched;
    ++stream.owedAhead;
  }
  stream.inProgress = false;
  stream.complete = false;
  stream.stale = false;
  stream.answerOwed = false;
  stream.requestNeeded = false;
  stream.data.clear();
  stream.pending.clear();
  stream.endPending = false;
  stream.answerPending = false;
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
    const char byte = bytes[i];
    if (stream.owedAhead > 0) {
      if (stream.aheadMatched < answer.size() && byte == answer[stream.aheadMatched]) {
        if (++stream.aheadMatched == answer.size()) {
          --stream.owedAhead;
          stream.aheadMatched = 0;
        }
        continue;
      }
      // An answer that was owed did not come: the adapter does not keep to the rule. The
      // bytes taken for its start are given back.
      stream.confused = true;
      std::string rest = answer.substr(0, stream.aheadMatched);
      rest.append(bytes.substr(i));
      stream.owedAhead = 0;
      stream.aheadMatched = 0;
      feed(stream, rule, rest, now, other);
      return;
    }
    if (!stream.inProgress || stream.complete) {
      if (other != nullptr) *other += byte;
      continue;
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
  // The answer comes within the adapter's read timeout after the last byte; silence far
  // beyond that means the adapter left the query unanswered.
  const RuleTime lost = stream.lastActivity + 2 * rule.adapterIdle;
  if (now >= lost) {
    stream.confused = true;
    stream.answerOwed = false;
    return {Next::request, now};
  }
  return {Next::wait, lost};
}

Taken takeData(Stream& stream, std::span<char> out) {
  Taken taken;
  if (!stream.inProgress || stream.stale) return taken;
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
