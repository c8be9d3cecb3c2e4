#pragma once
// Saving the waveform in memory from the graph: a new numbered file storagePath +
// waveformFileName + n + ".CSV" on the program's drives (C:\DQ22WFM1.CSV by default), n
// the lowest number from 1 that no file takes, whatever the case of its name. A file is
// never replaced, and a failure leaves no file behind.
#include <cstdint>
#include <string>
#include <string_view>

#include "program/program_state.h"
#include "storage/waveform_file.h"

namespace dq {

struct DriveMap;

inline constexpr int kHighestWaveformFileNumber = 32767;

// The outcome of a save: the DOS path of the file written, or the error number.
struct WaveformSave {
  std::string fileName;
  std::int16_t errorNumber = 0;  // 0: saved
};

// Writes the text as the first free numbered file of the stem (path and name before the
// number). Error 58 when every number up to kHighestWaveformFileNumber is taken.
WaveformSave saveNumberedWaveformFile(const DriveMap& drives, std::string_view stem,
                                      std::string_view text);

// "Saved C:\DQ22WFM1.CSV", or "Not saved: disk full (error 61)".
std::string waveformSaveNotice(const WaveformSave& save);

// Saves the record in memory on the program's drives and gives the notice that tells how
// it went; never raises a file error.
std::string saveWaveformInMemory(const Program& program, std::string_view programVersion);
// The same for another record (one the graph shows from the history).
std::string saveWaveformRecord(const Program& program, const WaveformRecord& record,
                               std::string_view programVersion);

}  // namespace dq
