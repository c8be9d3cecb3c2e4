/*
 * Turns a host errno into the program's error number, and a number or errno into words.
 * raiseFileError sends the errno through fileFailureOf to raiseFileFailure, which throws the
 * number together with its cause. Both fileFailureWords prefer that cause, so a precise reason
 * survives the coarser number.
 */
#include "platform/files/file_errors.h"

#include <cerrno>
#include <cstring>

namespace dq {
namespace {

constexpr const char* kFileTooLarge = "file too large";

}  // namespace

std::int16_t fileErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return error::fileNotFound;
    case ENOTDIR:
      return error::pathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error::diskFull;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return error::badFileName;
    case EMFILE:
    case ENFILE:
      return error::tooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:
      return error::permissionDenied;
    case EISDIR:
      return error::pathFileAccessError;
    case ENOMEM:
      return error::outOfMemory;
    // Zero lands here too, so callers must know that the call failed before asking. ELOOP has no
    // case either and becomes deviceIoError.
    default:
      return error::deviceIoError;
  }
}

FileFailure fileFailureOf(int errnoValue) {
  // EFBIG and ENOSPC both give diskFull; only the cause, null for ENOSPC, tells them apart.
  return {fileErrorNumber(errnoValue), errnoValue == EFBIG ? kFileTooLarge : nullptr};
}

void raiseFileFailure(FileFailure failure) {
  throw UnexpectedError(failure.number, failure.cause);
}

void raiseFileError(int errnoValue) {
  raiseFileFailure(fileFailureOf(errnoValue));
}

// Not an exact inverse of fileErrorNumber: fileAlreadyExists has words here, yet no errno maps to
// it above.
std::string fileErrorWords(std::int16_t errorNumber) {
  switch (errorNumber) {
    case error::outOfMemory:
      return "out of memory";
    case error::fileNotFound:
      return "file not found";
    case error::deviceIoError:
      return "device I/O error";
    case error::fileAlreadyExists:
      return "file already exists";
    case error::diskFull:
      return "disk full";
    case error::inputPastEndOfFile:
      return "input past end of file";
    case error::badFileName:
      return "bad file name";
    case error::tooManyFiles:
      return "too many files";
    case error::permissionDenied:
      return "permission denied";
    case error::diskNotReady:
      return "disk not ready";
    case error::diskMediaError:
      return "disk-media error";
    case error::pathFileAccessError:
      return "path/file access error";
    case error::pathNotFound:
      return "path not found";
    default:
      return "error";
  }
}

std::string fileFailureWords(const UnexpectedError& failure) {
  return failure.cause != nullptr ? failure.cause : fileErrorWords(failure.errorNumber);
}

std::string fileFailureWords(FileFailure failure) {
  return failure.cause != nullptr ? failure.cause : fileErrorWords(failure.number);
}

std::string writeFailureWords(int errnoValue) {
  // Going through fileErrorNumber would merge ENOSPC and EDQUOT into the same words; strerror
  // keeps them distinct.
  return errnoValue == EFBIG ? kFileTooLarge : std::strerror(errnoValue);
}

}  // namespace dq
