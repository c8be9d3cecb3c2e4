#pragma once
// Times as the waveform files write them: UTC in the ISO 8601 form
// "2026-12-30T06:30:00Z", every field its fixed width.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dq {

// The text of a time in seconds since 1970; empty for a time that does not have a
// four-digit year.
std::string utcText(std::int64_t seconds);

// The seconds since 1970 of such a text; nothing for another text or a date that the
// calendar does not have (30 February).
std::optional<std::int64_t> parseUtcText(std::string_view text);

}  // namespace dq
