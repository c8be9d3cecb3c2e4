#pragma once
// Reading a recalled settings file field by field. A file holds one field per unit; the
// reader takes them in order, by the rules of the program's sequential text input:
//  1. blanks and tabs before a field are skipped;
//  2. a field that begins with a double quote runs to the next double quote (or the end of
//     the file); the quotes are not part of it, and line ends inside belong to it;
//  3. any other field ends at the first comma or line end (CR, or CR LF); a LF inside it
//     is dropped, and so is a CR right after a LF, which thus does not end the field;
//  4. trailing blanks are removed from an unquoted field, a quoted one keeps its blanks;
//  5. after the field, blanks and then one comma or one line end are consumed;
//  6. a byte 0x1A is the end of the file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dq {

// The next field of the file's bytes from position, which moves past the field and its
// separator; nothing when no field is left before the end of the file.
std::optional<std::string> readSettingsField(std::string_view bytes, std::size_t& position);

}  // namespace dq
