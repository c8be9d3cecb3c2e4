// The graph compared pixel for pixel with pictures checked in under tests/data/graph/.
// To regenerate them after an intended change of the picture, run this test with
// DQ_UPDATE_GOLDEN=1 (it writes the pictures and fails), look at the new pictures before
// committing them, and run it again without.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "display/graph_fixture.h"
#include "platform/pictures/png_writer.h"

namespace dq::test {
namespace {

namespace fs = std::filesystem;

fs::path goldenDirectory() {
  const char* data = std::getenv("DQ_TEST_DATA");
  const fs::path base =
      data != nullptr ? fs::path(data) : fs::path(__FILE__).parent_path().parent_path() / "data";
  return base / "graph";
}

struct GoldenGraph : GraphFixture {
  void check(const std::string& name) {
    const std::vector<std::uint8_t> actual = renderScreen(screen());
    const fs::path golden = goldenDirectory() / (name + ".png");
    std::string error;
    if (std::getenv("DQ_UPDATE_GOLDEN") != nullptr) {
      fs::create_directories(golden.parent_path());
      ASSERT_TRUE(writeIndexedPng(actual, golden.string(), error)) << error;
      // The update mode never passes, so that it cannot be left on unnoticed.
      FAIL() << name << ": DQ_UPDATE_GOLDEN is set: wrote " << golden.string()
             << " instead of comparing; look at it, and run again without DQ_UPDATE_GOLDEN";
    }
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(readIndexedPng(golden.string(), expected, error)) << error;
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (actual[i] != expected[i]) {
        if (differing++ == 0) first = i;
      }
    }
    if (differing > 0) {
      const fs::path seen = fs::temp_directory_path() / ("dq2270-" + name + "-actual.png");
      writeIndexedPng(actual, seen.string(), error);
      ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at ("
                    << first % kPixelWidth << ", " << first / kPixelWidth
                    << "); the picture drawn is in " << seen.string();
    }
  }
  // The graph as the operator sees it once no key is waiting.
  void openWithReadouts() {
    open();
    showReadouts(*graph);
  }
};

TEST_F(GoldenGraph, WholeRecordInDots) {
  waveform = dampedSine();
  openWithReadouts();
  check("whole_dots");
}

TEST_F(GoldenGraph, WholeRecordInVectors) {
  waveform = dampedSine();
  plotMode = PlotMode::vectors;
  openWithReadouts();
  check("whole_vectors");
}

TEST_F(GoldenGraph, ZoomedBetweenMovedCursors) {
  waveform = dampedSine();
  plotMode = PlotMode::vectors;
  open();
  const std::string right = extendedKey(scan::right);
  const std::string pageDown = extendedKey(scan::pageDown);
  const std::string pageUp = extendedKey(scan::pageUp);
  const std::string f2 = extendedKey(scan::f2);
  // Cursor 1 to 120, cursor 2 to 311, zoom, then cursor 2 back by one point.
  runKeys({pageDown, right,
           right,    right,
           right,    right,
           right,    right,
           right,    right,
           right,    right,
           right,    right,
           right,    right,
           right,    right,
           right,    right,
           right,    f2,
           pageUp,   pageUp,
           "z",      extendedKey(scan::left),
           "\r"});
  ASSERT_EQ(view().firstShown, 120);
  ASSERT_EQ(view().lastShown, 311);
  showReadouts(*graph);
  check("zoomed_vectors");
}

TEST_F(GoldenGraph, WithAGroundReference) {
  scales = computeGraphScales(static_cast<float>(0.00015625), kSecondsPerPoint200us, 256);
  waveform = dampedSine();
  openWithReadouts();
  check("ground_dots");
}

}  // namespace
}  // namespace dq::test
