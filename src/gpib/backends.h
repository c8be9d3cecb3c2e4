#pragma once
// The GPIB backends behind the driver interface, and the tracing wrapper.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpib/driver.h"

namespace dq {

// No driver answering: ibfind gives -1 (ERR, iberr 0, ibcnt 2); every later call ERR,
// iberr 0, ibcnt 6.
std::unique_ptr<GpibDriver> makeNoneDriver();

// What starts a run's part of the trace: the program's version and its arguments.
struct TraceRunStart {
  std::string version;
  std::vector<std::string> arguments;
};

// Wraps a driver so that each call appends one line to the trace file: time, call,
// arguments, the data written or read (text quoted, other bytes in hexadecimal), ibsta,
// iberr, ibcnt and the call's duration; docs/trace.md describes the format.
// With a run start, the run's first line says who wrote it and when. Returns null and sets
// errorText when the file cannot be opened.
std::unique_ptr<GpibDriver> makeTracingDriver(std::unique_ptr<GpibDriver> inner,
                                              const std::string& path, std::string& errorText,
                                              const std::optional<TraceRunStart>& start = {});

}  // namespace dq
