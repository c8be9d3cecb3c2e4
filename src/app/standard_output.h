#pragma once
// What the program prints on standard output (records, poll results, usage texts), written
// whole and checked, so that a full disk, a closed standard output or a reader that went
// away is a failure with its cause, never a silent exit status 0.
#include <string_view>

#include "app/command_line.h"

namespace dq {

// "dq2270: standard output is closed" when it was closed at the start, else empty.
std::string_view closedStandardOutputLine(const CommandLine& options);

// Writes all of the text to descriptor 1; on failure the errno (and nothing is printed).
int writeStandardOutput(std::string_view text);

// Writes the text; on failure (or a standard output closed at the start) prints
// "dq2270: standard output: CAUSE" on standard error and gives false.
bool printStandardOutput(const CommandLine& options, std::string_view text);

}  // namespace dq
