// Reading a settings file field by field to its end: every field moves the position on, the
// end comes and stays, and each field keeps the rules of its kind.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "storage/settings_field_reader.h"

namespace {

using dq::fuzz::check;

}  // namespace

// Calls readSettingsField again and again on one buffer, with position carrying the progress from
// call to call, until no field comes back. Each field is checked against the bytes between the old
// and the new position, which also show whether it was quoted. The loop ends because a field that
// does not advance the position is a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The file ends at its first 0x1A byte or, without one, at its last byte: find then gives npos
  // and min picks the size.
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  std::size_t position = 0;
  std::size_t fields = 0;
  for (;;) {
    const std::size_t before = position;
    const std::optional<std::string> field = dq::readSettingsField(bytes, position);
    check(position <= end, "the position moved past the end of the file");
    if (!field) {
      check(position >= before, "the position moved back at the end of the file");
      for (std::size_t i = before; i < end; ++i) {
        check(bytes[i] == ' ' || bytes[i] == '\t', "no field, but more than blanks left");
      }
      std::size_t again = position;
      // The second read works on a copy and runs before the comparison, so a late move of the
      // position is noticed.
      check(!dq::readSettingsField(bytes, again) && again == position, "the end did not stay");
      break;
    }
    check(position > before, "a field did not move the position on");
    check(field->size() <= position - before, "a field longer than the bytes it took");
    check(field->find('\x1a') == std::string::npos, "a field runs past the end-of-file byte");
    // Leading blanks are skipped as they do not decide the kind: in ' "a,b"' the quote comes
    // first, so the comma is allowed.
    std::size_t first = before;
    while (first < end && (bytes[first] == ' ' || bytes[first] == '\t')) ++first;
    if (first < end && bytes[first] == '"') {
      check(field->find('"') == std::string::npos, "a quote inside a quoted field");
    } else {
      check(field->find_first_of(",\r\n") == std::string::npos,
            "a comma or line end inside an unquoted field");
      // Only a space counts as a trailing blank here; a tab may stay.
      check(field->empty() || field->back() != ' ', "a trailing blank on an unquoted field");
    }
    ++fields;
    check(fields <= size, "more fields than bytes");
  }
  return 0;
}
