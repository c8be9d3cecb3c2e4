#include "storage/waveform_history.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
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
  long number = 0;
  const char* end = digits.data() + digits.size();
  const std::from_chars_result read = std::from_chars(digits.data(), end, number);
  if (read.ec != std::errc{} || read.ptr != end || digits.front() < '0' || digits.front() > '9') {
    return -1;
  }
  return number;
}

// The folder as the one drive of a drive map, so that the new file is written by the
// program's own writer of new files; the folders are made below createdBelow.
DriveMap historyDrive(const WaveformHistory& history) {
  DriveMap drives;
  drives.drives['H'] = DriveMap::Drive{history.directory, true, history.createdBelow};
  return drives;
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
  std::error_code failure;
  for (std::filesystem::directory_iterator it(directory, failure), end; !failure && it != end;
       it.increment(failure)) {
    const long number = numberOfName(it->path().filename().string());
    if (number >= 0) entries.push_back({number, it->path()});
  }
  std::sort(entries.begin(), entries.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.number < b.number; });
  return entries;
}

std::string historyFileName(long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text + std::string(kSuffix);
}

std::string recordTimeText(const WaveformOrigin& origin) {
  const std::time_t time = static_cast<std::time_t>(origin.acquiredUtc);
  std::tm parts{};
  if (origin.acquiredUtc == 0 || gmtime_r(&time, &parts) == nullptr) return "unknown time";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string recordOriginText(const WaveformOrigin& origin) {
  const std::string kind = acquisitionText(origin);
  return recordTimeText(origin) + "  " + (kind.empty() ? "unknown kind" : kind);
}

HistoryKeep keepInHistory(const WaveformHistory& history, std::string_view fileText) {
  HistoryKeep keep;
  if (history.depth <= 0) return keep;
  if (history.directory.empty()) {
    keep.noHome = true;
    return keep;
  }
  const DriveMap drives = historyDrive(history);
  std::vector<HistoryEntry> entries = historyEntries(history.directory);
  long number = entries.empty() ? 1 : entries.back().number + 1;
  for (int tries = 0;; ++tries, ++number) {
    const std::string name = historyFileName(number);
    keep.errorNumber = writeNewFile(drives, "H:\\" + name, fileText);
    if (keep.errorNumber == 0) {
      keep.path = history.directory / name;
      break;
    }
    // Another program took the number meanwhile: the next one.
    if (keep.errorNumber != error::fileAlreadyExists || tries >= kMostTakenNumbers) return keep;
  }

  entries = historyEntries(history.directory);
  if (entries.size() > static_cast<std::size_t>(history.depth)) {
    const std::size_t beyond = entries.size() - static_cast<std::size_t>(history.depth);
    for (std::size_t i = 0; i < beyond; ++i) {
      // Another program sharing the folder may have removed it already.
      std::error_code ignored;
      std::filesystem::remove(entries[i].path, ignored);
    }
  }
  return keep;
}

std::string historyFailureCause(const HistoryKeep& keep) {
  if (keep.noHome) return "no home directory";
  return fileErrorWords(keep.errorNumber) + " (error " + std::to_string(keep.errorNumber) + ")";
}

}  // namespace dq
