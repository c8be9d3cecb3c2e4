#pragma once
// The history of acquisitions: every record a block read completes is also kept as a
// waveform file in a folder of its own ($XDG_STATE_HOME/dq2270/history), named by a
// sequence number (000001.csv, 000002.csv, ...) one more than the highest present and
// created without replacing, so that two programs sharing the folder each take a number
// of their own; the newest records by number are kept and older ones removed.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/waveform_origin.h"

namespace dq {

inline constexpr long kDefaultHistoryDepth = 200;
inline constexpr long kMostHistoryDepth = 100000;

// A kept record's number and its name in the folder.
struct KeptName {
  long number = 0;
  std::string name;
};

struct WaveformHistory {
  std::filesystem::path directory;  // empty: no history (no home directory)
  // An existing directory below which the missing folders of the history are made.
  std::filesystem::path createdBelow;
  long depth = kDefaultHistoryDepth;  // the newest records kept; 0: none written or removed
  // The kept records as this program last listed them, lowest number first, and whether
  // it has: the folder is listed at the first write and again when another program
  // sharing it took a number meanwhile, not at every write.
  std::deque<KeptName> kept;
  bool listed = false;
};

// The user's history: $XDG_STATE_HOME/dq2270/history, or ~/.local/state/dq2270/history
// when XDG_STATE_HOME is unset or not absolute; no directory when there is no home.
WaveformHistory userWaveformHistory(long depth);

// One kept record: its sequence number and its file.
struct HistoryEntry {
  long number = 0;
  std::filesystem::path path;
};
// The kept records of the folder, oldest (lowest number) first; none when the folder does
// not exist. Only names of digits followed by ".csv" count.
std::vector<HistoryEntry> historyEntries(const std::filesystem::path& directory);

// The sequence name of a number: at least six digits, then ".csv".
std::string historyFileName(long number);

// When a record was acquired, as the history tells it: "2026-12-30 10:42:07 UTC";
// "unknown time" when the record does not say.
std::string recordTimeText(const WaveformOrigin& origin);
// How and when, as one line of the history tells it: the time, two blanks, the kind
// ("ATC", "averaged 16", "ground record", "unknown kind").
std::string recordOriginText(const WaveformOrigin& origin);

// What became of a record given to the history.
struct HistoryKeep {
  std::filesystem::path path;    // the file written; empty when none
  std::int16_t errorNumber = 0;  // the file error number; 0: kept (or depth 0)
  bool noHome = false;           // nowhere to keep it: no home directory
  bool failed() const { return errorNumber != 0 || noHome; }
};

// Writes the waveform file's text as the next record and then removes the records beyond
// the depth, oldest first. Nothing is written or removed at depth 0. Never raises.
HistoryKeep keepInHistory(WaveformHistory& history, std::string_view fileText);

// Why a record was not kept, in words: "no home directory", or the file error's words and
// its number ("permission denied (error 70)").
std::string historyFailureCause(const HistoryKeep& keep);

}  // namespace dq
