/*
 * Writes text straight to the descriptor, past the stream buffers, so that a failure is known at
 * once and can be turned into a message and a false result.
 */
#include "app/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/files/file_errors.h"

namespace dq {

std::string_view closedStandardOutputLine(const CommandLine& options) {
  return options.standardOutputClosed ? "dq2270: standard output is closed" : "";
}

int writeStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      // A signal came before any byte was written, so the same text is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part: 4 of 10 bytes leaves 6 for the next round.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

bool printStandardOutput(const CommandLine& options, std::string_view text) {
  if (options.standardOutputClosed) {
    std::cerr << closedStandardOutputLine(options) << "\n";
    return false;
  }
  if (const int failure = writeStandardOutput(text); failure != 0) {
    std::cerr << "dq2270: standard output: " << writeFailureWords(failure) << "\n";
    return false;
  }
  return true;
}

}  // namespace dq
