/*
 * Formats a waveform record as text, stores it in a new numbered file and words the outcome as a
 * one-line notice. The text is made once, before the search for a free number, so each name tried
 * would get the same contents. Failures travel as error numbers in WaveformSave until the notice
 * turns them into words.
 */
#include "storage/waveform_save.h"

#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/unexpected_error.h"
#include "storage/waveform_writer.h"

namespace dq {

WaveformSave saveNumberedWaveformFile(const DriveMap& drives, std::string_view stem,
                                      std::string_view text) {
  WaveformSave save;
  for (int number = 1; number <= kHighestWaveformFileNumber; ++number) {
    const std::string fileName = std::string(stem) + std::to_string(number) + ".CSV";
    HostPath host;
    // A failed lookup ends the search with its error; only a taken name leads to the next number.
    if (const std::int16_t failure = findDosPath(drives, fileName, host)) {
      save.errorNumber = failure;
      return save;
    }
    if (host.exists) continue;
    const std::int16_t failure = writeNewFile(drives, fileName, text);
    // A file of that name that appeared meanwhile is passed over like the others.
    if (failure == error::fileAlreadyExists) continue;
    // Any other write failure ends the search too, and fileName then stays empty.
    save.errorNumber = failure;
    if (failure == 0) save.fileName = fileName;
    return save;
  }
  save.errorNumber = error::fileAlreadyExists;
  return save;
}

std::string waveformSaveNotice(const WaveformSave& save) {
  if (save.errorNumber == 0) return "Saved " + save.fileName;
  return "Not saved: " + fileErrorWords(save.errorNumber) + " (error " +
         std::to_string(save.errorNumber) + ")";
}

std::string saveWaveformInMemory(const Program& program, std::string_view programVersion) {
  return saveWaveformRecord(program, waveformInMemory(program), programVersion);
}

std::string saveWaveformRecord(const Program& program, const WaveformRecord& record,
                               std::string_view programVersion) {
  // A named local, since the reference below may bind to it and must stay valid through the save.
  const DriveMap standardDrives = program.drives != nullptr ? DriveMap{} : defaultDriveMap();
  const DriveMap& drives = program.drives != nullptr ? *program.drives : standardDrives;
  const ProgramState& state = program.state;
  const std::string text = formatWaveformFile(record, programVersion);
  // No separator is added between the two parts, so storagePath must already end in one where it
  // is needed.
  return waveformSaveNotice(
      saveNumberedWaveformFile(drives, state.storagePath + state.waveformFileName, text));
}

}  // namespace dq
