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
  // Quiet after a trailing end byte that confirms the end of a message (serial adapters
  // deliver in USB frames, so they get more).
  std::chrono::milliseconds endQuietTcp{20};
  std::chrono::milliseconds endQuietSerial{40};
  // The end-of-transmission byte the adapter appends to each instrument message. It is a
  // byte that text answers never hold.
  unsigned char endByte = 0xA5;
};

// target: "HOST[:PORT]" (TCP, port 1234 by default) or a path starting with "/" (serial).
// Null and a one-line errorText when the target is malformed or its host unknown. The
// connection itself is made by the first call that needs it, and again after it drops.
std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText);
std::unique_ptr<GpibDriver> makePrologixDriver(const std::string& target, std::string& errorText,
                                               const PrologixOptions& options);

}  // namespace dq
