#include "app/output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files/file_place.h"

namespace dq {
namespace {

constexpr std::string_view kMarkStart = "{n";

// A number mark at the position: its length and the width of the number (0: as it
// comes); nothing when the text there is not a mark.
struct NumberMark {
  std::size_t length = 0;
  int width = 0;
};
std::optional<NumberMark> markAt(std::string_view name, std::size_t at) {
  const std::string_view rest = name.substr(at);
  if (rest.starts_with("{n}")) return NumberMark{3, 0};
  if (rest.size() >= 6 && rest.starts_with("{n:0") && rest[4] >= '1' && rest[4] <= '9' &&
      rest[5] == '}') {
    return NumberMark{6, rest[4] - '0'};
  }
  return std::nullopt;
}

}  // namespace

std::string numberMarkProblem(std::string_view name) {
  for (std::size_t at = name.find("{n:"); at != std::string_view::npos;
       at = name.find("{n:", at + 1)) {
    if (!markAt(name, at)) {
      const std::size_t end = name.find('}', at);
      const std::string_view mark =
          name.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
      return "the number mark '" + std::string(mark) +
             "' is neither {n} nor {n:0W} (W digits, W 1 to 9)";
    }
  }
  return {};
}

bool isNumberedName(std::string_view name) {
  for (std::size_t at = name.find(kMarkStart); at != std::string_view::npos;
       at = name.find(kMarkStart, at + 1)) {
    if (markAt(name, at)) return true;
  }
  return false;
}

std::string numberedName(std::string_view name, long number) {
  const std::string digits = std::to_string(number);
  std::string result;
  for (std::size_t at = 0; at < name.size();) {
    if (const std::optional<NumberMark> mark = markAt(name, at)) {
      if (static_cast<int>(digits.size()) < mark->width) {
        result.append(static_cast<std::size_t>(mark->width) - digits.size(), '0');
      }
      result += digits;
      at += mark->length;
    } else {
      result += name[at++];
    }
  }
  return result;
}

std::string inputFileProblem(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return {};  // the open tells why
  if (S_ISDIR(info.st_mode)) return "a folder, not a file";
  if (!S_ISREG(info.st_mode)) return "not a plain file (a device, FIFO or socket)";
  return {};
}

std::string outputFileProblem(const std::string& name) {
  // A link on the way that the write would refuse to follow: told now, before the look
  // at the folder below follows it.
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(name, failed);
  if (!failed) {
    HostPath host;
    host.directory = absolute.parent_path();
    host.name = absolute.filename().string();
    FilePlace place;
    if (const FileFailure failure = findFilePlace(host, place); failure.cause != nullptr) {
      return failure.cause;
    }
  }
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  if (folder.empty()) folder = ".";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return "no folder " + folder.string() + " (" + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  // What the name already is tells more than the folder's rights: a device in a folder
  // only root may write to is still a device.
  if (::stat(name.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "a folder, not a file";
    if (!S_ISREG(info.st_mode)) {
      return "not a plain file (a device, FIFO or socket)";
    }
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "the folder " + folder.string() + " takes no new files (" + std::strerror(errno) + ")";
  }
  return {};
}

}  // namespace dq
