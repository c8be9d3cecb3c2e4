#pragma once
// What travels between the program and a Prologix-style adapter, without any I/O: the
// escaping of data lines, the assembly of one instrument message from the bytes the
// adapter forwards, and the adapter's serial-poll reply.
//
// The adapter forwards an instrument message as its bytes followed by one end byte (the
// end-of-transmission character it was told to append when EOI arrives). That byte may
// also occur inside binary data, so a trailing end byte counts as the end only once the
// stream has stayed quiet after it; until then it is held back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dq::prologix {

// The line that sends `data` to the addressed instrument: CR, LF, ESC and "+" each get an
// ESC in front, and an unescaped LF ends the line.
std::string escapeDataLine(std::string_view data);

// The bytes of the message being read, received but not yet handed to the caller.
struct MessageAssembly {
  char endByte = '\0';
  std::string held;         // received bytes not yet handed out (the end byte included)
  bool inProgress = false;  // a read request was sent and its message has not been taken
  bool complete = false;    // the end was confirmed: `held` is the message's remaining data
};

// Starts a new message (after a read request was sent).
void beginMessage(MessageAssembly& message);
// Forgets the current message.
void abandonMessage(MessageAssembly& message);
// Adds bytes from the adapter. Bytes after a confirmed end belong to no message and are
// dropped; the return value tells how many were dropped.
std::size_t appendReceived(MessageAssembly& message, std::string_view bytes);
// True when the last byte held is the end byte, so that quiet from now on means the end.
bool endPending(const MessageAssembly& message);
// The stream stayed quiet after a trailing end byte: the message is complete.
void confirmEnd(MessageAssembly& message);
// How many held bytes are surely message data.
std::size_t dataAvailable(const MessageAssembly& message);

struct Taken {
  std::size_t count = 0;
  bool end = false;  // the last byte of the message was among them
};
// Moves up to out.size() bytes of data into `out`; `end` once the message is complete and
// all of it is taken (the message is then no longer in progress).
Taken takeData(MessageAssembly& message, std::span<char> out);

// The length of the first line in `bytes` including its LF, or 0 while it is incomplete.
std::size_t completeLineLength(std::string_view bytes);
// The status byte in a serial-poll reply: decimal digits 0..255 with optional blanks and
// CR/LF around them; nothing for anything else.
std::optional<std::uint8_t> parseSerialPollReply(std::string_view line);

}  // namespace dq::prologix
