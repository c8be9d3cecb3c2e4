#pragma once
// The linux-gpib backend: the driver calls carried out by the linux-gpib library
// (libgpib.so.0), loaded at run time so that the program runs without it. "ZARDEV1" is
// looked up in the library's gpib.conf by ibfind.
#include <memory>
#include <string>

#include "gpib/driver.h"

namespace dq {

// Null and a one-line errorText when the library cannot be loaded or lacks a function.
std::unique_ptr<GpibDriver> makeLinuxGpibDriver(std::string& errorText);

}  // namespace dq
