// The times of waveform files: every time from the year 1 to 9999 is written in the one
// form and reads back to the same millisecond; texts that are no such time are refused.
#include "storage/utc_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dq {
namespace {

TEST(UtcText, EveryTimeWrittenReadsBackAsItWas) {
  const struct {
    std::int64_t milliseconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1798627327123, "2026-12-30T10:42:07.123Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-61378191000000, "0025-01-01T06:30:00.000Z"},  // a year of two digits keeps four
      {-62135596800000, "0001-01-01T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utcText(c.milliseconds), c.text);
    EXPECT_EQ(parseUtcText(c.text), c.milliseconds) << c.text;
  }
  // A spread of times over the whole range, each read back from its own text.
  for (std::int64_t ms = -62135596800000; ms <= 253402300799999; ms += 987654321987) {
    const std::string text = utcText(ms);
    ASSERT_EQ(text.size(), 24u) << ms;
    EXPECT_EQ(parseUtcText(text), ms) << text;
  }
}

TEST(UtcText, WhatIsNoSuchTimeIsRefused) {
  for (const char* text : {"26-12-30T06:30:00.000Z", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                           "2026-12-30T24:00:00Z", "2026-12-30T10:42:07", "2026-12-30 10:42:07Z",
                           "2026-12-30T10:42:07.12Z", ""}) {
    EXPECT_FALSE(parseUtcText(text)) << text;
  }
  EXPECT_EQ(parseUtcText("2026-12-30T10:42:07Z"), 1798627327000);  // older files: no fraction
}

}  // namespace
}  // namespace dq
