// Extended key texts are exactly the zero character and a scan code.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace dq {
namespace {

using namespace std::string_literals;

TEST(Keys, OnlyAZeroAndOneScanCodeIsAnExtendedKey) {
  EXPECT_EQ(extendedKey(scan::left), "\0K"s);
  EXPECT_EQ(scanCodeOf(extendedKey(scan::f1)), scan::f1);
  EXPECT_TRUE(isExtended(extendedKey(scan::del), scan::del));
  EXPECT_FALSE(isExtended(extendedKey(scan::del), scan::insert));
  for (const std::string& text : {""s, "\0"s, "K"s, "\0KK"s, "\x1b"s, "0K"s}) {
    EXPECT_EQ(scanCodeOf(text), std::nullopt) << text.size();
  }
  EXPECT_TRUE(isKey("\r", key::enter));
  EXPECT_FALSE(isKey("\r\r", key::enter));
  EXPECT_FALSE(isKey(extendedKey(key::enter), key::enter));
}

}  // namespace
}  // namespace dq
