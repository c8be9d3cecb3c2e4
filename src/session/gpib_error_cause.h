#pragma once
// The cause of a failed GPIB call in words, for the line under a GPIB error report: the
// backend's own words where it knows them, else what the status words say.
#include <string>
#include <vector>

#include "gpib/driver.h"

namespace dq {

// What IBERR (and IBCNT, which holds the system's error number after EDVR) say about a
// failed call (ERR set in IBSTA); primaryAddress is the address the program talks to,
// named when nobody listened there.
std::string gpibErrorCause(const StatusWords& status, int primaryAddress);

// The rows of the cause under the error line: the text after two blanks, broken between
// words so that no row is wider than the screen's 80 columns (a following row starts with
// two blanks too).
std::vector<std::string> causeRows(const std::string& cause);

}  // namespace dq
