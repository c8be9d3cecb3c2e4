// A field is a number only when every byte of it belongs to the number and it fits the type.
#include "platform/text/whole_field.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dq {
namespace {

TEST(WholeField, OnlyAWholeFieldThatFitsTheTypeIsANumber) {
  EXPECT_EQ(parseWholeField<int>("42"), 42);
  EXPECT_EQ(parseWholeField<int>("-7"), -7);
  EXPECT_EQ(parseWholeField<std::int16_t>("32767"), 32767);
  EXPECT_EQ(parseWholeField<double>("1e-3"), 1e-3);
  EXPECT_EQ(parseWholeField<double>("-0.5"), -0.5);
  for (const char* text : {"", " 1", "1 ", "+1", "12x", "0x10", "1.5"}) {
    EXPECT_FALSE(parseWholeField<int>(text)) << '"' << text << '"';
  }
  EXPECT_FALSE(parseWholeField<std::int16_t>("32768"));
  EXPECT_FALSE(parseWholeField<std::uint64_t>("-1"));
  EXPECT_FALSE(parseWholeField<double>("1e400"));
  EXPECT_FALSE(parseWholeField<double>("1,5"));
}

}  // namespace
}  // namespace dq
