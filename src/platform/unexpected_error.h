#pragma once
// The one exception of the program: a failure that no operation handles, with its error
// number (6 overflow, 53 file not found, ...). Only the restart trap catches it. A file
// failure may carry its cause in words where the number's own words would mislead (a
// refused link is 70, "permission denied", on the error screen).
#include <cstdint>
#include <exception>

namespace dq {

struct UnexpectedError : std::exception {
  explicit UnexpectedError(std::int16_t number, const char* why = nullptr)
      : errorNumber(number), cause(why) {}
  const char* what() const noexcept override { return "dq2270 unexpected error"; }
  std::int16_t errorNumber;
  const char* cause;  // a static text, or null
};

// Error numbers that the program raises.
namespace error {
inline constexpr std::int16_t illegalFunctionCall = 5;
inline constexpr std::int16_t overflow = 6;
inline constexpr std::int16_t outOfMemory = 7;
inline constexpr std::int16_t divisionByZero = 11;
inline constexpr std::int16_t typeMismatch = 13;
inline constexpr std::int16_t outOfStringSpace = 14;
inline constexpr std::int16_t fileNotFound = 53;
inline constexpr std::int16_t deviceIoError = 57;
inline constexpr std::int16_t fileAlreadyExists = 58;
inline constexpr std::int16_t diskFull = 61;
inline constexpr std::int16_t inputPastEndOfFile = 62;
inline constexpr std::int16_t badFileName = 64;
inline constexpr std::int16_t tooManyFiles = 67;
inline constexpr std::int16_t permissionDenied = 70;
inline constexpr std::int16_t diskNotReady = 71;
inline constexpr std::int16_t diskMediaError = 72;
inline constexpr std::int16_t pathFileAccessError = 75;
inline constexpr std::int16_t pathNotFound = 76;
}  // namespace error

// The name of an error number, as the program's documentation gives it ("Overflow");
// "Unexpected error" for a number the table does not hold.
inline const char* errorName(std::int16_t number) {
  switch (number) {
    case error::illegalFunctionCall:
      return "Illegal function call";
    case error::overflow:
      return "Overflow";
    case error::outOfMemory:
      return "Out of memory";
    case error::divisionByZero:
      return "Division by zero";
    case error::typeMismatch:
      return "Type mismatch";
    case error::outOfStringSpace:
      return "Out of string space";
    case error::fileNotFound:
      return "File not found";
    case error::deviceIoError:
      return "Device I/O error";
    case error::fileAlreadyExists:
      return "File already exists";
    case error::diskFull:
      return "Disk full";
    case error::inputPastEndOfFile:
      return "Input past end of file";
    case error::badFileName:
      return "Bad file name";
    case error::tooManyFiles:
      return "Too many files";
    case error::permissionDenied:
      return "Permission denied";
    case error::diskNotReady:
      return "Disk not ready";
    case error::diskMediaError:
      return "Disk-media error";
    case error::pathFileAccessError:
      return "Path/File access error";
    case error::pathNotFound:
      return "Path not found";
    default:
      return "Unexpected error";
  }
}

}  // namespace dq
