#pragma once
// A record that could not be written where it was asked for (a disk that filled, a folder
// that went away) is not lost: it is kept in a new file of its own in the temporary
// folder, $TMPDIR or else /tmp, named dq2270-unsaved-YYYYMMDDTHHMMSS-XXXXXX.csv (the UTC
// time of the record, then six characters that make the name new).
#include <cstdint>
#include <string>
#include <string_view>

namespace dq {

// The path of the file now holding the text, or empty (cause tells why, in words) when
// none could be made. The file is a new one (never in place of another, never through
// another user's link in the shared folder), complete on disk, readable by its owner only.
std::string keepUnsavedRecord(std::string_view text, std::int64_t utcSeconds, std::string& cause);

}  // namespace dq
