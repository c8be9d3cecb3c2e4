#pragma once
// Main menu choice 9: the editor of the program's defaults (GPIB primary and secondary
// address, disk storage path, waveform and settings file names) for the rest of the run.
#include <cstdint>
#include <string>

#include "program/program_state.h"

namespace dq {

// Shows the five defaults and edits the one selected until <Enter>, 0 or 6 is given. A
// new address is given to the driver at once (ibpad, or ibsad with 96 + the secondary
// address); the other values live in the fields only. Nothing is written to disk.
void editProgramDefaults(Program& program, std::int16_t& primaryAddress,
                         std::int16_t& secondaryAddress, std::string& storagePath,
                         std::string& waveformFileName, std::string& settingsFileName);

}  // namespace dq
