#include "app/graph_records.h"

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "storage/waveform_history.h"
#include "storage/waveform_reader.h"
#include "storage/waveform_save.h"

namespace dq {
namespace {

// The records that [ and ] step through, found at the first step: the kept ones by
// number and, where it is not the newest of them, the record in memory after them.
struct HistoryBrowser {
  std::filesystem::path directory;
  WaveformRecord inMemory;
  bool listed = false;
  std::vector<HistoryEntry> entries;
  bool memoryExtra = false;  // the record in memory is a position of its own, the last
  int position = 0;          // 1 (the oldest) .. count(); count() is the record in memory

  int count() const { return static_cast<int>(entries.size()) + (memoryExtra ? 1 : 0); }

  void list() {
    listed = true;
    entries = historyEntries(directory);
    memoryExtra = true;
    if (!entries.empty()) {
      const WaveformFileRead newest = readWaveformFile(entries.back().path.string());
      memoryExtra = !(newest.record && *newest.record == inMemory);
    }
    position = count();
  }

  std::optional<GraphRecordStep> step(int direction) {
    if (!listed) list();
    const int next = position + direction;
    if (count() < 2 || next < 1 || next > count()) return std::nullopt;
    position = next;
    const std::string place =
        "Record " + std::to_string(position) + " of " + std::to_string(count());
    if (position == count()) {
      return GraphRecordStep{inMemory, place + "  " + recordOriginText(inMemory.origin)};
    }
    const HistoryEntry& entry = entries[static_cast<std::size_t>(position - 1)];
    WaveformFileRead read = readWaveformFile(entry.path.string());
    if (!read.record) return GraphRecordStep{std::nullopt, place + ": " + read.errorText};
    std::string notice = place + "  " + recordOriginText(read.record->origin);
    return GraphRecordStep{std::move(read.record), std::move(notice)};
  }
};

}  // namespace

GraphActions graphActions(Program& program, const std::filesystem::path& historyDirectory) {
  GraphActions actions;
  actions.save = [&program](const WaveformRecord& record) {
    return saveWaveformRecord(program, record, versionLine());
  };
  if (!historyDirectory.empty()) {
    auto browser = std::make_shared<HistoryBrowser>();
    browser->directory = historyDirectory;
    browser->inMemory = waveformInMemory(program);
    actions.history = [browser](int direction) { return browser->step(direction); };
  }
  return actions;
}

}  // namespace dq
