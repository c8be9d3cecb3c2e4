#pragma once
// Main menu choice 1: storing the settings of the DQ2270's three units into a numbered
// settings file, or sending a stored file back to them.
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"
#include "program/program_state.h"
#include "session/transfer.h"

namespace dq {

// Asks for store, recall or exit and for the file number 1 to 100, then stores the
// mainframe's, the vertical plug-in's and the timebase plug-in's answers to "SET?" (at
// secondary addresses 96, 97, 98) as the three lines of the file storagePath +
// settingsFileName + "." + number, or sends the file's three fields back to the units.
// A store replaces the old file only when all three answers have arrived; until then,
// and after any failure, the old file stays as it was. The last unit reached stays
// selected. File failures are raised as UnexpectedError. The outcome: the first failed
// transfer.
Outcome storeRecallSettings(Program& program, const std::string& settingsFileName);

// Choice 1's store without its questions, into a file on the host: the three units'
// answers to "SET?" as the file's three lines, through the safe replacement; it ends at
// the first failed transfer, its outcome (the old file then stays). File failures are
// raised as UnexpectedError.
Outcome storeSettings(Program& program, const HostPath& file);
// Choice 1's recall without its questions: the file's three fields sent to the three
// units; it ends at the first failed transfer, its outcome.
Outcome recallSettings(Program& program, const HostPath& file);
// The two halves of a recall: the file's bytes (File failures are raised as
// UnexpectedError), and its three fields sent to the three units (ending at the first
// failed transfer; a file with fewer fields raises UnexpectedError 62 at the first one
// missing).
std::string readSettingsFile(const HostPath& file);
Outcome sendSettings(Program& program, std::string_view bytes);

}  // namespace dq
