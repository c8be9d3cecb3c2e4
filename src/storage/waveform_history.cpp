#include "storage/waveform_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/files/new_file.h"
#include "platform/text/whole_field.h"
#include "platform/unexpected_error.h"
#include "storage/waveform_writer.h"

namespace dq {
namespace {

constexpr std::string_view kSuffix = ".csv";
// Numbers taken meanwhile by other programs sharing the folder are passed over; this many
// in a row means something else is wrong.
constexpr int kMostTakenNumbers = 1000;

// The sequence number of a history name; -1 for any other name.
long numberOfName(std::string_view name) {
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return -1;
  const std::string_view digits = name.substr(0, name.size() - kSuffix.size());
  if (digits.front() < '0' || digits.front() > '9') return -1;
  return parseWholeField<long>(digits).value_or(-1);
}

// The folder as the one drive of a drive map, so that the new file is written by the
// program's own writer of new files; the folders are made below createdBelow.
DriveMap historyDrive(const WaveformHistory& history) {
  DriveMap drives;
  drives.drives['H'] = DriveMap::Drive{history.directory, true, history.createdBelow};
  return drives;
}

// The kept records' names, lowest number first; none when the folder cannot be read. Read
// with readdir alone: a write to the history lists the folder, and a folder of 200 names
// must cost next to nothing beside the acquisition.
std::deque<KeptName> keptNames(const std::filesystem::path& directory) {
  std::deque<KeptName> kept;
  DIR* folder = ::opendir(directory.c_str());
  if (folder == nullptr) return kept;
  while (const dirent* entry = ::readdir(folder)) {
    const long number = numberOfName(entry->d_name);
    if (number >= 0) kept.push_back({number, entry->d_name});
  }
  ::closedir(folder);
  std::sort(kept.begin(), kept.end(),
            [](const KeptName& a, const KeptName& b) { return a.number < b.number; });
  return kept;
}

}  // namespace

WaveformHistory userWaveformHistory(long depth) {
  WaveformHistory history;
  history.depth = depth;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
    std::filesystem::path state = std::filesystem::path(xdg).lexically_normal();
    if (!state.has_filename()) state = state.parent_path();
    history.directory = state / "dq2270" / "history";
    history.createdBelow = state.parent_path();
    return history;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || !std::filesystem::path(home).is_absolute()) {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || *home == '\0') return history;
  history.directory = std::filesystem::path(home) / ".local" / "state" / "dq2270" / "history";
  history.createdBelow = home;
  return history;
}

std::vector<HistoryEntry> historyEntries(const std::filesystem::path& directory) {
  std::vector<HistoryEntry> entries;
  for (const KeptName& kept : keptNames(directory)) {
    entries.push_back({kept.number, directory / kept.name});
  }
  return entries;
}

std::string historyFileName(long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text + std::string(kSuffix);
}

std::string recordTimeText(const WaveformOrigin& origin) {
  const std::time_t time = static_cast<std::time_t>(origin.acquiredUtcMs / 1000);
  std::tm parts{};
  if (origin.acquiredUtcMs == 0 || gmtime_r(&time, &parts) == nullptr) return "unknown time";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string recordOriginText(const WaveformOrigin& origin) {
  const std::string kind = acquisitionText(origin);
  return recordTimeText(origin) + "  " + (kind.empty() ? "unknown kind" : kind);
}

HistoryKeep keepInHistory(WaveformHistory& history, std::string_view fileText) {
  HistoryKeep keep;
  if (history.depth <= 0) return keep;
  if (history.directory.empty()) {
    keep.noHome = true;
    return keep;
  }
  struct stat folder {};
  if (::stat(history.directory.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    // The folders are made as the program's drives are, below createdBelow only.
    HostPath made;
    keep.errorNumber = findDosPath(historyDrive(history), "H:\\", made);
    if (keep.errorNumber != 0) return keep;
  }
  if (!history.listed) {
    history.kept = keptNames(history.directory);
    history.listed = true;
  }
  long number = history.kept.empty() ? 1 : history.kept.back().number + 1;
  for (int tries = 0;; ++tries) {
    const std::string name = historyFileName(number);
    // The name is the program's own (digits), so that the file is written at its host
    // path without matching the folder's names as a DOS path would.
    HostPath host;
    host.root = history.directory;
    host.directory = history.directory;
    host.name = name;
    keep.errorNumber = writeNewHostFile(host, fileText).number;
    if (keep.errorNumber == 0) {
      keep.path = history.directory / name;
      history.kept.push_back({number, name});
      break;
    }
    if (keep.errorNumber != error::fileAlreadyExists || tries >= kMostTakenNumbers) return keep;
    // Another program sharing the folder took the number meanwhile: what it holds now,
    // and the next number after it.
    history.kept = keptNames(history.directory);
    number = std::max(number, history.kept.empty() ? 0L : history.kept.back().number) + 1;
  }

  while (history.kept.size() > static_cast<std::size_t>(history.depth)) {
    // Another program sharing the folder may have removed it already.
    ::unlinkat(AT_FDCWD, (history.directory / history.kept.front().name).c_str(), 0);
    history.kept.pop_front();
  }
  return keep;
}

std::string historyFailureCause(const HistoryKeep& keep) {
  if (keep.noHome) return "no home directory";
  return fileErrorWords(keep.errorNumber) + " (error " + std::to_string(keep.errorNumber) + ")";
}

}  // namespace dq
