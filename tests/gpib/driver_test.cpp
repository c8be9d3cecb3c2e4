// The driver interface's counted read into 16-bit storage, as every backend without one of
// its own carries it out: through ibrd, byte for byte in arrival order.
#include "gpib/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace dq {
namespace {

// A driver whose one read stores the given bytes (at most as many as asked), or stores
// them and then fails, and remembers how many bytes it was asked for.
class OneReadDriver final : public GpibDriver {
 public:
  std::string bytes;
  StatusWords after{ibsta::CMPL | ibsta::END, 0, 0};
  std::vector<std::size_t> asked;

  int ibfind(std::string_view) override { return 1; }
  void ibpad(int, int) override {}
  void ibsad(int, int) override {}
  void ibclr(int) override {}
  void ibwrt(int, std::string_view) override {}
  void ibrd(int, std::span<char> buffer) override {
    asked.push_back(buffer.size());
    const std::size_t n = std::min(buffer.size(), bytes.size());
    std::copy_n(bytes.begin(), n, buffer.begin());
    status = after;
    if ((status.ibsta & ibsta::ERR) == 0) status.ibcnt = static_cast<std::int16_t>(n);
  }
  void ibrsp(int, std::int16_t&) override {}
};

TEST(CountedIntegerRead, TheFirstByteOfEachPairLandsInTheLowOrderByte) {
  OneReadDriver driver;
  driver.bytes = std::string("\x12\x34\xFF\xFE\x80\x00\x00\xFF", 8);
  std::array<std::int16_t, 4> storage{};
  driver.ibrdi(1, storage, 8);
  EXPECT_EQ(driver.asked, (std::vector<std::size_t>{8}));
  EXPECT_EQ(static_cast<std::uint16_t>(storage[0]), 0x3412);
  EXPECT_EQ(static_cast<std::uint16_t>(storage[1]), 0xFEFF);
  EXPECT_EQ(static_cast<std::uint16_t>(storage[2]), 0x0080);
  EXPECT_EQ(static_cast<std::uint16_t>(storage[3]), 0xFF00);
  EXPECT_EQ(driver.lastStatus().ibcnt, 8);
  EXPECT_NE(driver.lastStatus().ibsta & ibsta::END, 0);
}

TEST(CountedIntegerRead, BytesNotReadKeepTheirContentsAlsoHalfAnElement) {
  struct Case {
    std::string bytes;  // what the device sends
    StatusWords after;  // how the read ends
    std::size_t count;  // bytes asked for
    std::array<std::uint16_t, 3> expected;
  };
  const StatusWords timedOut{ibsta::ERR | ibsta::TIMO, iberr::EABO, 0};
  const StatusWords ended{ibsta::CMPL | ibsta::END, 0, 0};
  const Case cases[] = {
      // The message ends after three bytes: the second element keeps its high-order byte.
      {std::string("\x01\x02\x03", 3), ended, 6, {0x0201, 0xBB03, 0xCCCC}},
      // Fewer bytes asked for than the storage holds.
      {std::string("\x01\x02\x03\x04\x05\x06", 6), ended, 2, {0x0201, 0xBBBB, 0xCCCC}},
      // More asked for than the storage holds: no byte beyond it is read.
      {std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), ended, 8, {0x0201, 0x0403, 0x0605}},
      // A read that fails keeps what it stored before the failure, and nothing else.
      {std::string("\x01", 1), timedOut, 6, {0xAA01, 0xBBBB, 0xCCCC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    OneReadDriver driver;
    driver.bytes = c.bytes;
    driver.after = c.after;
    std::array<std::int16_t, 3> storage{static_cast<std::int16_t>(0xAAAA),
                                        static_cast<std::int16_t>(0xBBBB),
                                        static_cast<std::int16_t>(0xCCCC)};
    driver.ibrdi(1, storage, c.count);
    EXPECT_EQ(driver.asked, (std::vector<std::size_t>{std::min<std::size_t>(c.count, 6)}));
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(static_cast<std::uint16_t>(storage[k]), c.expected[k]) << k;
    }
    EXPECT_EQ(driver.lastStatus().ibsta, c.after.ibsta);
  }
}

}  // namespace
}  // namespace dq
