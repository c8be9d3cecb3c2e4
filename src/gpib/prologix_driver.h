#pragma once
// The Prologix-style adapter backend: the driver calls carried out through a GPIB-ETHERNET
// (TCP) or GPIB-USB (serial) adapter in controller mode.
#include <chrono>
#include <memory>
#include <string>

#include "gpib/driver.h"

namespace dq {

// The times and the end byte the backend works with. The defaults are the program's; tests
// shorten them.
struct PrologixOptions {
  std::chrono::milliseconds connectTimeout{3000};   // a connection attempt gives up then
  std::chrono::milliseconds transferTimeout{3000};  // a read or a stuck send times out then
  // The adapter's own read timeout (++read_tmo_ms): it gives up a read or a serial poll
  // silently after this long without a byte from the device.
  int adapterReadTimeoutMs = 300;
  // Allowance for the link's latency on top of the adapter's read timeout.
  std::chrono::milliseconds adapterMargin{150};
  // Adapters that are not sent confirming queries (see gpib/prologix_end_rule.h): the
  // quiet after a trailing end byte in binary data that ends the message.
  std::chrono::milliseconds binaryQuiet{1200};
  // Serial adapters built on an Arduino reset when the port opens and ignore commands for
  // about 2 s: "++ver" is repeated until it is answered, at most this long.
  std::chrono::milliseconds adapterResetWait{3000};
  // The end-of-transmission byte the adapter appends to each instrument message. It is a
  // byte that text answers never hold.
  unsigned char endByte = 0xA5;
};

class AdapterLink;

// target: "HOST[:PORT]" (TCP, port 1234 by default) or a path starting with "/" (serial),
// with optional settings after it (",baud=57600"). Null and a one-line errorText when the
// target is malformed or its host unknown. The connection itself is made by the first call
// that needs it, and again after it drops; the peer must answer "++ver" as an adapter does.
std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText);
std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText,
                                               const PrologixOptions& options);
// The backend on a link of the caller's (tests: a scripted adapter on a manual clock).
std::unique_ptr<GpibDriver> makePrologixDriver(std::unique_ptr<AdapterLink> link,
                                               const PrologixOptions& options);

}  // namespace dq
