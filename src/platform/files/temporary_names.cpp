/*
 * Makes random names for temporary files, recognises names of that form, and clears a folder of
 * old files that bear them. Making and recognising share the constants below, but the character
 * test is spelled out by itself and must be changed together with kAlphabet. The folders already
 * visited are kept for the whole run in one set, under a mutex.
 */
#include "platform/files/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <tuple>

namespace dq {
namespace {

constexpr std::string_view kStart = ".dq2270-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kLetters = 8;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::mutex cleanedLock;
std::set<std::tuple<dev_t, ino_t, std::string>> cleanedFolders;

// The folder is seen for the first time in this run. Its path goes with its number, so
// that a new folder that gets the number of a removed one is not taken for it.
bool firstVisit(int folder, const std::string& path) {
  struct stat info {};
  // A folder that cannot be examined is left uncleaned.
  if (::fstat(folder, &info) != 0) return false;
  const std::lock_guard<std::mutex> hold(cleanedLock);
  // The folder is entered before its cleaning starts, so a cleaning that fails is not tried again.
  return cleanedFolders.emplace(info.st_dev, info.st_ino, path).second;
}

}  // namespace

std::string temporaryName() {
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string name(kStart);
  for (std::size_t i = 0; i < kLetters; ++i) name.push_back(kAlphabet[pick(random)]);
  name += kEnd;
  return name;
}

bool isTemporaryName(std::string_view name) {
  // 8 + 8 + 4 = 20 characters; the exact length also keeps the substr below in range.
  if (name.size() != kStart.size() + kLetters + kEnd.size()) return false;
  if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return false;
  for (char c : name.substr(kStart.size(), kLetters)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void removeStaleTemporariesOnce(int folder, const std::string& path, std::string_view ownName) {
  constexpr time_t kStaleSeconds = 3600;
  if (!firstVisit(folder, path)) return;
  // closedir closes the descriptor given to fdopendir, so the listing gets its own and the
  // caller's folder stays open.
  const int listingFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return;
  DIR* listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    ::close(listingFd);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!isTemporaryName(name) || name == ownName) continue;
    struct stat info {};
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // An age of 3599 seconds stays and 3600 goes; a time in the future gives a negative age and
    // stays.
    if (now - info.st_mtime < kStaleSeconds) continue;
    ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace dq
