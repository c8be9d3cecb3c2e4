/*
 * Checks the two texts made from one set of measurements: a JSON object and a list of labelled
 * lines. The tests start from pulse() and compare whole texts, or change a field or the file name
 * and look at the part it affects. The JSON keeps full precision and writes null for a missing or
 * non-finite value, while the lines round to four significant digits and write n/a.
 */
#include "app/measurement_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace dq {
namespace {

// The rise time is left unset on purpose, to give null in the JSON and n/a in the lines. The point
// count includes both ends: 300 - 3 + 1 = 298.
Measurements pulse() {
  Measurements m;
  m.first = 3;
  m.last = 300;
  m.points = 298;
  m.min = -0.1;
  m.max = 0.2;
  // The double that 0.1 + 0.2 gives; it takes all 17 digits to read back unchanged, so a formatter
  // with fewer digits fails here.
  m.peakToPeak = 0.30000000000000004;
  m.mean = 0.05;
  m.rms = 0.125;
  m.acRms = 1e-300;
  m.area = 3.90625e-06;
  m.risingEdges = 2;
  m.fallingEdges = 1;
  m.fallTime = 2.5e-7;
  m.period = 1e-3;
  m.frequency = 1000;
  return m;
}

TEST(MeasurementReport, JsonHasEveryKeyInOrderWithShortestNumbersAndNulls) {
  EXPECT_EQ(measurementJson("w1.csv", pulse()),
            "{\"file\": \"w1.csv\", \"points\": [3, 300], \"n\": 298, \"min\": -0.1, \"max\": "
            "0.2, \"peak_to_peak\": 0.30000000000000004, \"mean\": 0.05, \"rms\": 0.125, "
            "\"ac_rms\": 1e-300, \"area\": 3.90625e-06, \"rising_edges\": 2, \"falling_edges\": "
            "1, \"rise_time\": null, \"fall_time\": 2.5e-07, \"period\": 0.001, \"frequency\": "
            "1000}");
}

TEST(MeasurementReport, NumbersThatAreNotFiniteAreNull) {
  Measurements m = pulse();
  m.area = std::numeric_limits<double>::infinity();
  m.frequency = std::numeric_limits<double>::quiet_NaN();
  const std::string json = measurementJson("w.csv", m);
  EXPECT_NE(json.find("\"area\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"frequency\": null"), std::string::npos) << json;
}

TEST(MeasurementReport, AnyFileNameIsAJsonString) {
  const auto file = [](const std::string& name) {
    const std::string json = measurementJson(name, pulse());
    return json.substr(0, json.find(", \"points\""));
  };
  EXPECT_EQ(file("a \"b\" \\c.csv"), "{\"file\": \"a \\\"b\\\" \\\\c.csv\"");
  EXPECT_EQ(file("tab\there\n.csv"), "{\"file\": \"tab\\u0009here\\u000a.csv\"");
  EXPECT_EQ(file("m\xC2\xB5s.csv"), "{\"file\": \"m\xC2\xB5s.csv\"");
  // Bytes that are not UTF-8 (a Latin-1 name, a cut sequence) stand as U+FFFD.
  EXPECT_EQ(file("caf\xE9.csv"), "{\"file\": \"caf\xEF\xBF\xBD.csv\"");
  // Each of the two bytes of the unfinished three-byte sequence gets its own U+FFFD.
  EXPECT_EQ(file("x\xE2\x82"), "{\"file\": \"x\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(MeasurementReport, LinesNameEveryStripItemThenThePeriod) {
  // A value takes the prefix that suits its size, so 0.05 V reads 50.00 mV; 1e-300 is too small
  // for one and falls back to an exponent with the plain unit.
  EXPECT_EQ(measurementLines(pulse()),
            "Vpp 300.0 mV\nVmin -100.0 mV\nVmax 200.0 mV\nVavg 50.00 mV\nVrms 125.0 mV\n"
            "Vac 1.000e-300 V\nArea 3.906 \xC2\xB5Vs\nRise n/a\nFall 250.0 ns\n"
            "Freq 1.000 kHz\nPeriod 1.000 ms\n");
}

}  // namespace
}  // namespace dq
