#pragma once
// Where an instrument message ends in the bytes a Prologix-style adapter forwards, decided
// in one place and without any I/O: the adapter appends one end byte when EOI comes, and
// that byte may also be a data byte of a binary message.
//
// The rule:
// - A trailing end byte after text only (TAB, CR, LF, 0x20 to 0x7E) is the end at once:
//   text answers never hold the end byte, which is not text itself.
// - With an adapter that works through its commands in order, every read request goes out
//   together with a confirming query whose exact answer was learned at connect. The
//   adapter answers it only once its read has ended, so that the end byte followed at once
//   by that answer is the end; data after it means the byte was data; the answer after a
//   gap without the end byte means the adapter gave the read up (the instrument paused
//   longer than the adapter's read timeout), and the read is asked for again. An answer
//   that comes late after the end byte leaves the byte open: the read is asked for again,
//   and the byte is the end once only answers have followed it until the read's time is
//   up. No quiet time decides anything with such an adapter: the read waits for the
//   answers as long as its time allows.
// - With any other adapter (one that may stop a running read when a command comes, or
//   that leaves the query unanswered) no query is sent: a trailing end byte in binary data
//   is the end once nothing more came for a long quiet, the read being asked for again
//   whenever the adapter has given it up.
//
// The answers of the queries also arrive for reads whose message ended by the text rule or
// that were given up: they are owed, and taken out of the stream, in order, before
// anything that comes after them, however late they come. Bytes that break this order (an
// owed answer that does not come first, an answer where the message's data is due, data
// after an answer before the read was asked for again) belong to no one for certain: the
// stream records the fault and hands out nothing more.
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dq::prologix {

using RuleClock = std::chrono::steady_clock;
using RuleTime = RuleClock::time_point;

// What the rule knows of the adapter.
struct EndRule {
  char endByte = '\xA5';
  // The exact bytes that answer the confirming query (for example "165\r\n"); empty when
  // the adapter is not sent one.
  std::string answer;
  // An answer that completes this soon after the trailing end byte confirms the end; a
  // later one may come from an adapter that gave the read up. An adapter that gives a read
  // up answers no sooner than this after the request either.
  RuleClock::duration answerSoon = std::chrono::milliseconds(150);
  // Without answers: the adapter has surely given up its read after this long without a
  // byte.
  RuleClock::duration adapterIdle = std::chrono::milliseconds(450);
  // Without answers: the quiet after a trailing end byte in binary data that ends it.
  RuleClock::duration binaryQuiet = std::chrono::milliseconds(1200);
};

// True for the bytes of text answers: TAB, CR, LF, 0x20 to 0x7E.
bool isText(char byte);

// How the adapter's bytes broke the order of answers and messages.
enum class StreamFault {
  none,
  answerMissing,     // an owed answer did not come before the bytes after it
  answerBeforeData,  // the answer came where the message's data was due
  dataAfterAnswer,   // data came after the read's answer, before it was asked for again
};

// The bytes from the adapter as the rule has sorted them.
struct Stream {
  // Answers that come before anything else the adapter sends (before the current
  // message's bytes, when one is being read).
  int owedAhead = 0;
  std::size_t aheadMatched = 0;  // bytes of the next owed answer already seen

  bool inProgress = false;        // a read request was sent and its message not yet all taken
  bool complete = false;          // the end was found: `data` is the rest of the message
  bool answerOwed = false;        // the current read request's answer is still to come
  bool binary = false;            // a byte other than text came among the message's data
  bool requestNeeded = false;     // the adapter ended its read before the message's end
  bool dataSinceRequest = false;  // a data byte came since the last read request
  // The pending end byte was followed by nothing but the answers of reads that found no
  // more data: it is the end once the read's time is up.
  bool endConfirmed = false;
  StreamFault fault = StreamFault::none;  // set once; nothing is handed out after it
  bool stale = false;                     // given up by the reader: the rest runs out unread
  std::size_t messageBytes = 0;           // data bytes of the message so far, handed out or not
  std::string data;                       // message data not yet handed out
  // The tail whose role is still open: the end byte and then the start of the answer
  // (endPending), or the start of an answer after a gap (answerPending).
  std::string pending;
  bool endPending = false;
  bool answerPending = false;
  RuleTime endByteAt{};     // arrival of the pending end byte
  RuleTime lastDataAt{};    // arrival of the last data byte (or the request)
  RuleTime lastActivity{};  // the last read request or byte of the message
};

// A read request went out (with the confirming query when withAnswer) at `now`; a new
// message starts unless one is in progress.
void requestSent(Stream& stream, bool withAnswer, RuleTime now);
// Gives the current message up once it has run out (ended, or the adapter gave its read
// up): what remains of it is dropped; an answer still to come stays owed.
void abandonMessage(Stream& stream);
// The reader gives the message up before it has run out: its bytes are still sorted as
// they come, so that its end and its answer are found, but none is handed out.
void giveUpMessage(Stream& stream);
// Forgets everything (the link was closed).
void resetStream(Stream& stream);

// Sorts bytes that arrived at `now`: owed answers are taken out, the message's bytes go to
// its data (or stay pending), and the rest (a serial-poll reply, stale bytes) is appended
// to `other`, or dropped when it is null.
void feed(Stream& stream, const EndRule& rule, std::string_view bytes, RuleTime now,
          std::string* other = nullptr);

enum class Next {
  wait,     // wait for bytes, at most until `until`
  request,  // the adapter has given the read up: ask for it again
  ended,    // the message is complete
};
struct Decision {
  Next next = Next::wait;
  RuleTime until = RuleTime::max();
};
// What the time alone decides for the message in progress (the quiet rules).
Decision decide(Stream& stream, const EndRule& rule, RuleTime now);
// The read's time is up: a pending end byte that only answers followed is taken as the end
// (true; the message is complete). An instrument that paused that long within its message
// would have timed the read out anyway.
bool endAtDeadline(Stream& stream);

// How many bytes of the message are surely data.
inline std::size_t dataAvailable(const Stream& stream) {
  return stream.data.size();
}

struct Taken {
  std::size_t count = 0;
  bool end = false;  // the message is complete and all of it taken
};
// Moves up to out.size() data bytes into `out`; the message is over once `end`.
Taken takeData(Stream& stream, std::span<char> out);

}  // namespace dq::prologix
