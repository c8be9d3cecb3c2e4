/*
 * Saves a record's text under a time-stamped new name in the temporary folder and gives back its
 * path, or an empty path with the cause.
 */
#include "app/unsaved_record.h"

#include <cstdlib>
#include <ctime>

#include "platform/files/new_file.h"

namespace dq {

std::string keepUnsavedRecord(std::string_view text, std::int64_t utcSeconds, std::string& cause) {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps path.back() valid.
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  const std::time_t time = static_cast<std::time_t>(utcSeconds);
  std::tm parts{};
  // Stays in the name when the time cannot be converted, so the record is still kept.
  char stamp[32] = "00000000T000000";
  if (gmtime_r(&time, &parts) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &parts);
  }
  std::string name;
  const FileFailure failure = writeUniquelyNamedFile(
      path, "dq2270-unsaved-" + std::string(stamp) + "-", ".csv", text, name, 0600);
  if (failure) {
    cause = fileFailureWords(failure);
    return {};
  }
  return path + name;
}

}  // namespace dq
