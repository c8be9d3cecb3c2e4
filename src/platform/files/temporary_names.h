#pragma once
// The names of the program's temporary files (".dq2270-" eight letters or digits ".tmp",
// which no settings file lookup, whose names end in "." and a number, can match), and
// the removal of those that a killed writer left behind.
#include <string>
#include <string_view>

namespace dq {

// A fresh temporary name; the names of a thread come from one generator seeded once.
std::string temporaryName();
// The name is one that temporaryName makes.
bool isTemporaryName(std::string_view name);

// A writer ended by SIGKILL (or a power cut) leaves its temporary file behind. The first
// write of a run into a folder removes the program's own ones there that are older than
// an hour: plain files of the user running it, never a link, never another user's file,
// never one that a writer running now could still be writing. Later writes into the same
// folder (its path) do not look again. Failures are let be.
void removeStaleTemporariesOnce(int folder, const std::string& path, std::string_view ownName);

}  // namespace dq
