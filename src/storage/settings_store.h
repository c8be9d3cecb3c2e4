#pragma once
// Main menu choice 1: storing the settings of the DQ2270's three units into a numbered
// settings file, or sending a stored file back to them.
#include <string>

#include "console/program_state.h"

namespace dq {

// Asks for store, recall or exit and for the file number 1 to 100, then stores the
// mainframe's, the vertical plug-in's and the timebase plug-in's answers to "SET?" (at
// secondary addresses 96, 97, 98) as the three lines of the file storagePath +
// settingsFileName + "." + number, or sends the file's three fields back to the units.
// A store replaces the old file only when all three answers have arrived; until then,
// and after any failure, the old file stays as it was. The last unit reached stays
// selected. File failures are raised as UnexpectedError.
void storeRecallSettings(Program& program, const std::string& settingsFileName);

}  // namespace dq
