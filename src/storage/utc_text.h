#pragma once
// Times as the waveform files write them: UTC in the ISO 8601 form
// "2026-12-30T06:30:00.123Z", every field its fixed width; files of earlier versions of
// the program give them to the second ("2026-12-30T06:30:00Z").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dq {

// The text of a time in milliseconds since 1970; empty for a time that does not have a
// four-digit year.
std::string utcText(std::int64_t milliseconds);

// The milliseconds since 1970 of such a text, with or without the milliseconds; nothing
// for another text or a date that the calendar does not have (30 February).
std::optional<std::int64_t> parseUtcText(std::string_view text);

}  // namespace dq
