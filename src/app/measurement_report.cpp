/*
 * Puts a set of measurements into text, as labelled lines or as one JSON object built by hand.
 * Both forms append to a string, so the order of the calls is the order of the output. The lines
 * go through the item lists with labels and units, while the JSON names its fields one by one: an
 * item added to a list shows up in the lines but not in the JSON.
 */
#include "app/measurement_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "analysis/measurement_items.h"
#include "console/value_text.h"
#include "platform/text/utf8.h"

namespace dq {
namespace {

void appendLine(std::string& text, const Measurements& m, MeasurementItem item) {
  text += itemLabel(item);
  text += ' ';
  text += formatValue(itemValue(m, item), itemUnit(item), TextCharset::utf8);
  text += '\n';
}

// JSON has no NaN or infinity, so both become null like a missing value. The shortest round-trip
// text of a double takes at most 24 characters, so it fits the buffer.
std::string jsonNumber(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "null";
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, *value);
  return std::string(text, written.ptr);
}

// A JSON string of the bytes: quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 (a file name can hold any) become U+FFFD.
std::string jsonString(std::string_view bytes) {
  std::string text = "\"";
  while (!bytes.empty()) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // below.
    const auto byte = static_cast<unsigned char>(bytes.front());
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
      bytes.remove_prefix(1);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      text += escape;
      bytes.remove_prefix(1);
    } else if (byte < 0x80) {
      text += static_cast<char>(byte);
      bytes.remove_prefix(1);
    } else {
      const Utf8Step step = decodeUtf8(bytes);
      if (step.result == Utf8Step::Result::complete) {
        text += bytes.substr(0, step.length);
        bytes.remove_prefix(step.length);
      } else {
        appendUtf8(text, U'\uFFFD');
        // Only one byte is skipped, so decoding starts again at the next one and a good character
        // after a stray byte is kept.
        bytes.remove_prefix(1);
      }
    }
  }
  return text + "\"";
}

}  // namespace

std::string measurementLines(const Measurements& m) {
  std::string text;
  for (const MeasurementItem item : kLevelItems) appendLine(text, m, item);
  for (const MeasurementItem item : kShapeItems) appendLine(text, m, item);
  appendLine(text, m, MeasurementItem::period);
  return text;
}

std::string measurementJson(std::string_view file, const Measurements& m) {
  std::string text = "{\"file\": " + jsonString(file);
  text += ", \"points\": [" + std::to_string(m.first) + ", " + std::to_string(m.last) + "]";
  text += ", \"n\": " + std::to_string(m.points);
  // Starts with a comma, so some member must already be written; the key goes in unescaped.
  const auto number = [&](const char* key, std::optional<double> value) {
    text += ", \"";
    text += key;
    text += "\": " + jsonNumber(value);
  };
  number("min", m.min);
  number("max", m.max);
  number("peak_to_peak", m.peakToPeak);
  number("mean", m.mean);
  number("rms", m.rms);
  number("ac_rms", m.acRms);
  number("area", m.area);
  text += ", \"rising_edges\": " + std::to_string(m.risingEdges);
  text += ", \"falling_edges\": " + std::to_string(m.fallingEdges);
  number("rise_time", m.riseTime);
  number("fall_time", m.fallTime);
  number("period", m.period);
  number("frequency", m.frequency);
  return text + "}";
}

}  // namespace dq
