/*
 * Converts between a count of milliseconds and fixed-width UTC text. Both directions split the
 * time into whole seconds, which the C library's calendar functions handle, and a fraction of 0 to
 * 999 that is always added forward, before 1970 too.
 */
#include "storage/utc_text.h"

#include <cstdio>
#include <ctime>

namespace dq {

std::string utcText(std::int64_t milliseconds) {
  const std::int64_t seconds =
      milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
  const auto fraction = static_cast<int>(milliseconds - seconds * 1000);
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr || parts.tm_year < -1900 || parts.tm_year > 9999 - 1900) {
    return {};
  }
  // Four digits of year always (strftime's %Y writes the year 26 as "26"), so that every
  // time written reads back.
  char text[96];  // room for any int the format could be given, as the compiler counts
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                fraction);
  return text;
}

std::optional<std::int64_t> parseUtcText(std::string_view text) {
  int milliseconds = 0;
  // The exact lengths make the fixed offsets below valid: either form leaves text at 19
  // characters, without fraction and Z.
  if (text.size() == 24 && text[19] == '.' && text[23] == 'Z') {
    for (std::size_t i = 20; i < 23; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      milliseconds = milliseconds * 10 + (text[i] - '0');
    }
    text = std::string_view(text.data(), 19);
  } else if (text.size() == 20 && text[19] == 'Z') {
    text.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // Accepts digits only, so a sign or a blank inside a field refuses the whole text.
  auto field = [&](std::size_t at, std::size_t width) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month - 1;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_sec = *second;
  // timegm reads the fields as UTC, where mktime would apply the local time zone, and writes the
  // normalised date back into parts: 30 February 2026 comes back with day 2.
  const std::time_t time = timegm(&parts);
  // timegm carries a day beyond the month's end into the next month: refused.
  if (parts.tm_mday != *day) return std::nullopt;
  return static_cast<std::int64_t>(time) * 1000 + milliseconds;
}

}  // namespace dq
