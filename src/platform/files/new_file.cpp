/*
 * Writes the bytes to a temporary file in the target's folder, then gives it the final name with a
 * rename that refuses a taken one. The public functions differ in how they come by the name and
 * report a failure, and all end in createNewFile. There each step runs only while failure is still
 * 0, so the first errno decides the result. The function for unique names repeats the whole
 * sequence with a fresh name while the last one was taken.
 */
#include "platform/files/new_file.h"

#include <unistd.h>

#include <random>
#include <system_error>

#include "platform/files/exclusive_rename.h"
#include "platform/files/file_faults.h"
#include "platform/files/file_replacement.h"
#include "platform/files/input_file.h"

namespace dq {
namespace {

FileFailure createNewFile(const HostPath& host, std::string_view bytes, mode_t mode) {
  if (host.name.empty()) return {error::pathFileAccessError};
  if (!nameAccepted(host)) return {error::badFileName};
  // Until the rename the content is only in the temporary file, which the replacement
  // record removes when it goes.
  FileReplacement file;
  // The name itself is never followed: any entry of that name, a link too, takes it.
  if (const FileFailure failure = findFilePlace(host, file.place, false)) return failure;
  // This early test saves the writing; a name taken after it shows up as EEXIST from the rename.
  if (file.place.exists) return {error::fileAlreadyExists};
  file.target = file.place.folderPath / file.place.name;
  int failure = injectedFileFault(&FileFaults::openErrno);
  if (failure == 0) failure = detail::openTemporary(file, mode);
  if (failure == 0) failure = detail::writeBytes(file, bytes);
  if (failure == 0) failure = detail::flushTemporary(file);
  if (failure == 0) failure = injectedFileFault(&FileFaults::renameErrno);
  const int folder = file.place.folder.get();
  if (failure == 0) {
    failure = renameWithoutReplacing(folder, file.temporaryName.c_str(), file.place.name.c_str());
  }
  if (failure == EEXIST) return {error::fileAlreadyExists};
  if (failure != 0) return fileFailureOf(failure);
  detail::markCommitted(file);
  if (const int lost = flushFolder(file.place)) {
    // A name that may not last is taken back, so that a failure leaves no file.
    ::unlinkat(folder, file.place.name.c_str(), 0);
    return fileFailureOf(lost);
  }
  return {};
}

}  // namespace

std::int16_t writeNewFile(const DriveMap& drives, std::string_view dosPath,
                          std::string_view bytes) {
  HostPath host;
  if (const std::int16_t failure = findDosPath(drives, dosPath, host)) return failure;
  if (host.name.empty()) return error::pathFileAccessError;
  if (!nameAccepted(host)) return error::badFileName;
  if (host.exists) return error::fileAlreadyExists;
  return createNewFile(host, bytes, 0666).number;
}

FileFailure writeNewHostFile(const HostPath& host, std::string_view bytes) {
  return createNewFile(host, bytes, 0666);
}

FileFailure writeUniquelyNamedFile(const std::filesystem::path& folder, std::string_view prefix,
                                   std::string_view suffix, std::string_view bytes,
                                   std::string& name, mode_t mode) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  // sizeof counts the closing NUL and both ends of the range are included: 63 - 2 gives the
  // indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  HostPath host;
  std::error_code failed;
  host.directory = std::filesystem::absolute(folder, failed);
  if (failed) return fileFailureOf(failed.value());
  // Starts as the error for a taken name so that the loop is entered. Any other error ends the
  // loop at once, and after 100 taken names the caller gets this one.
  FileFailure failure{error::fileAlreadyExists};
  for (int attempt = 0; attempt < 100 && failure.number == error::fileAlreadyExists; ++attempt) {
    name.assign(prefix);
    for (int i = 0; i < 6; ++i) name.push_back(kAlphabet[pick(random)]);
    name += suffix;
    host.name = name;
    failure = createNewFile(host, bytes, mode);
  }
  // The last name tried may be another's file, so the caller is not left holding it.
  if (failure) name.clear();
  return failure;
}

}  // namespace dq
