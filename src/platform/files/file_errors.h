#pragma once
// How host file failures become the program's file errors: the error numbers of the
// error screen, their words for notices and command lines, and the few causes that the
// number alone would tell wrongly.
#include <cstdint>
#include <string>

#include "platform/unexpected_error.h"

namespace dq {

// A failed file operation: the program's error number (0: none) and, where the number's
// words would say less than the truth, the cause in words (a static text).
struct FileFailure {
  std::int16_t number = 0;
  const char* cause = nullptr;

  explicit operator bool() const { return number != 0; }
};

// A link that the link rule refuses to follow (see link_policy.h): error 70 on the error
// screen, its own cause on a command line.
inline constexpr const char* kRefusedLinkCause =
    "refused: a link owned by another user in a shared folder";
inline constexpr FileFailure kRefusedLink{error::permissionDenied, kRefusedLinkCause};

// The program's error number for a failed host call: 53 missing file, 76 missing
// directory, 61 no room, 64 refused name, 67 too many open files, 70 permission refused
// or read-only file system, 75 a directory where a file was meant, 7 no memory, else 57.
std::int16_t fileErrorNumber(int errnoValue);
// The failure of a host call: its error number, and for a write beyond the file-size
// limit (61) the cause "file too large".
FileFailure fileFailureOf(int errnoValue);
// Raises UnexpectedError with the failure's number and cause.
[[noreturn]] void raiseFileFailure(FileFailure failure);
// Raises the failure of a host call.
[[noreturn]] void raiseFileError(int errnoValue);
// A file error number in words, in lower case, as a notice tells it: "disk full",
// "permission denied", ...; "error" for a number that is not a file error.
std::string fileErrorWords(std::int16_t errorNumber);
// The words of a raised file failure for a command's line: its cause when it has one,
// else the words of its number.
std::string fileFailureWords(const UnexpectedError& failure);
std::string fileFailureWords(FileFailure failure);
// The words of a failed write to a descriptor the program did not open (standard
// output): the host's own, and "file too large" beyond the file-size limit.
std::string writeFailureWords(int errnoValue);

}  // namespace dq
