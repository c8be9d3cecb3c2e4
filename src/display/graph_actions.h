#pragma once
// What the graph's keys reach beyond the record it shows, given by whoever starts the
// graph, which knows where files are: S saves the record shown, [ and ] step to the next
// older or newer record of the history of acquisitions. The graph itself knows no files.
#include <functional>
#include <optional>
#include <string>

#include "program/waveform_record.h"

namespace dq {

// S: saves the record and returns the notice that tells how it went ("Saved
// C:\DQ22WFM1.CSV"); empty: S does nothing.
using GraphSaveAction = std::function<std::string(const WaveformRecord& record)>;

// A step through the history: the record to show and its notice ("Record 2 of 5
// 2026-12-30 10:42:07 UTC  ATC"), or no record and a notice that says why it cannot be
// shown.
struct GraphRecordStep {
  std::optional<WaveformRecord> record;
  std::string notice;
};
// [ (direction -1) and ] (+1): the step, or nothing when there is no older or newer
// record (the graph beeps); empty: both beep.
using GraphHistoryStep = std::function<std::optional<GraphRecordStep>(int direction)>;

struct GraphActions {
  GraphSaveAction save;
  GraphHistoryStep history;
};

}  // namespace dq
