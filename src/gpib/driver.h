#pragma once
// The GPIB driver interface the program calls, in the NI-488 style: every call takes the
// device descriptor and updates the three status words. Backends (the simulator, a
// Prologix-style adapter, linux-gpib, none) implement it; transfer failures are status
// words, never exceptions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signals/cancellation.h"

namespace dq {

// ibsta bits.
namespace ibsta {
inline constexpr std::uint16_t ERR = 0x8000;
inline constexpr std::uint16_t TIMO = 0x4000;
inline constexpr std::uint16_t END = 0x2000;
inline constexpr std::uint16_t SRQI = 0x1000;
inline constexpr std::uint16_t RQS = 0x0800;
inline constexpr std::uint16_t CMPL = 0x0100;
}  // namespace ibsta

// iberr codes.
namespace iberr {
inline constexpr std::int16_t EDVR = 0;  // system error; ibcnt holds errno
inline constexpr std::int16_t ECIC = 1;
inline constexpr std::int16_t ENOL = 2;  // no listener
inline constexpr std::int16_t EADR = 3;
inline constexpr std::int16_t EARG = 4;
inline constexpr std::int16_t ESAC = 5;
inline constexpr std::int16_t EABO = 6;  // timeout / abort
inline constexpr std::int16_t ENEB = 7;
inline constexpr std::int16_t EBUS = 14;
}  // namespace iberr

struct StatusWords {
  std::uint16_t ibsta = 0;
  std::int16_t iberr = 0;
  std::int16_t ibcnt = 0;
};

// The name under which the program opens the DQ2270 (ibfind): the device of the GPIB
// configuration (linux-gpib's gpib.conf), and the one device the other backends know.
inline constexpr std::string_view kDeviceName = "ZARDEV1";

class GpibDriver {
 public:
  virtual ~GpibDriver() = default;
  // Opens the named device; the descriptor, or -1. Opening a name that is already open
  // returns the same descriptor and keeps its connection.
  virtual int ibfind(std::string_view name) = 0;
  virtual void ibpad(int ud, int primaryAddress) = 0;
  virtual void ibsad(int ud, int secondaryAddress) = 0;  // 96..126, or 0 for none
  virtual void ibclr(int ud) = 0;
  virtual void ibwrt(int ud, std::string_view data) = 0;
  // Reads at most buffer.size() bytes into the buffer in place; bytes past those read are
  // left as they were. ibcnt tells how many arrived; END is set at the message's end.
  virtual void ibrd(int ud, std::span<char> buffer) = 0;
  // Reads at most count bytes (and no more than the storage holds) into 16-bit storage, in
  // arrival order, two per element, the first of each pair in the element's low-order
  // byte; bytes past those read are left as they were. ibcnt and END as for ibrd. The
  // default reads the bytes through ibrd, so a backend without a counted integer read of
  // its own needs nothing more.
  virtual void ibrdi(int ud, std::span<std::int16_t> storage, std::size_t count);
  // Serial poll of the selected unit; statusByte is written (0..255) only on success.
  virtual void ibrsp(int ud, std::int16_t& statusByte) = 0;

  // The status words after the last call, and why it failed in words where the backend
  // knows more than the status words say ("Connection refused by 127.0.0.1:1"), else
  // empty. Only the driver writes them: the program keeps its own record of them.
  const StatusWords& lastStatus() const { return status; }
  const std::string& lastCause() const { return cause; }

  // The status words the program holds between calls (its record of the last transfer,
  // with its own changes to them), for a wrapper that shows the words as the program
  // holds them after each call (the trace); empty: the wrapper follows the calls alone.
  // Backends ignore it.
  using HeldWords = std::function<StatusWords()>;
  virtual void followHeldWords(HeldWords held) { (void)held; }
  // The program's request to stop, which the backend's waits watch beside their own: a
  // call under way that waits for the instrument ends within moments once the stop is
  // active, failing as a call that timed out (ERR, TIMO, EABO) with the cause saying so,
  // and later calls do not wait either. A backend that cannot stop its call (a blocking
  // library call) finishes it. A part of the driver that cannot go on may request the
  // stop itself. Null: none. Wrappers pass it on.
  virtual void watchStop(Cancellation* stop) { stop_ = stop; }

 protected:
  Cancellation* stop_ = nullptr;
  // Each call sets ibsta, and iberr and ibcnt where it changes them; each call that sets
  // ERR sets or clears the cause.
  StatusWords status;
  std::string cause;

 public:
  // What the last call did beyond its result that a trace should show, such as
  // "reconnected to HOST:PORT"; empty otherwise. Each call sets or clears it (a wrapper
  // clears it before each call of the driver it wraps).
  std::string note;
};

// Which words a call sets in the status words the program holds (the NI-488 variables):
// ibsta always, iberr only when the call fails, ibcnt when it fails or moves bytes (a
// write or a read). The rest keeps what the program held, its own changes included
// (iberr := 0 after a report).
enum class CallKind { control, transfer };
inline StatusWords heldAfterCall(const StatusWords& held, const StatusWords& call, CallKind kind) {
  const bool failed = (call.ibsta & ibsta::ERR) != 0;
  StatusWords words = held;
  words.ibsta = call.ibsta;
  if (failed) words.iberr = call.iberr;
  if (failed || kind == CallKind::transfer) words.ibcnt = call.ibcnt;
  return words;
}

inline void GpibDriver::ibrdi(int ud, std::span<std::int16_t> storage, std::size_t count) {
  count = std::min(count, storage.size() * 2);
  // The bytes the storage holds now, in arrival order: those that ibrd leaves alone go
  // back unchanged, whatever it reports.
  std::vector<char> bytes(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto element = static_cast<std::uint16_t>(storage[k / 2]);
    bytes[k] = static_cast<char>(k % 2 == 0 ? element & 0xFF : element >> 8);
  }
  ibrd(ud, std::span<char>(bytes.data(), bytes.size()));
  for (std::size_t k = 0; k < count; ++k) {
    auto element = static_cast<std::uint16_t>(storage[k / 2]);
    const auto byte = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[k]));
    element = k % 2 == 0 ? static_cast<std::uint16_t>((element & 0xFF00) | byte)
                         : static_cast<std::uint16_t>((element & 0x00FF) | (byte << 8));
    storage[k / 2] = static_cast<std::int16_t>(element);
  }
}

}  // namespace dq
