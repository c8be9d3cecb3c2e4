#pragma once
// "dq2270 acquire atc" and "dq2270 acquire average N": the acquisitions of menu choices 5
// and 6 (after the ground reference of choice 4 with --ground), each record written as a
// waveform file to standard output or to FILE, once or as a timed series.
#include "app/command_line.h"
#include "app/command_session.h"

namespace dq {

// Reads the command's arguments (options.command) into its work.
PreparedCommand prepareAcquireCommand(const CommandLine& options);

}  // namespace dq
