/*
 * Takes one field per call, starting at the caller's position and leaving it behind the separator,
 * so that repeated calls with the same variable walk through the file.
 */
#include "storage/settings_field_reader.h"

namespace dq {

std::optional<std::string> readSettingsField(std::string_view bytes, std::size_t& position) {
  // Without a 0x1A find gives npos and the view stays whole. The cut can leave position beyond the
  // new end, hence the clamp below.
  bytes = bytes.substr(0, bytes.find('\x1a'));
  const std::size_t end = bytes.size();
  std::size_t p = position < end ? position : end;
  while (p < end && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
  if (p == end) {
    position = p;
    return std::nullopt;
  }

  std::string text;
  if (bytes[p] == '"') {
    const std::size_t close = bytes.find('"', p + 1);
    const std::size_t stop = close == std::string_view::npos ? end : close;
    text.assign(bytes.substr(p + 1, stop - (p + 1)));
    p = stop < end ? stop + 1 : end;
    while (p < end && bytes[p] == ' ') ++p;
    if (p < end && bytes[p] == ',') {
      ++p;
    } else if (p < end && bytes[p] == '\r') {
      ++p;
      if (p < end && bytes[p] == '\n') ++p;
    }
    position = p;
    return text;
  }

  while (p < end) {
    const char c = bytes[p++];
    if (c == ',') break;
    if (c == '\r') {
      if (p < end && bytes[p] == '\n') ++p;
      break;
    }
    if (c == '\n') {
      if (p < end && bytes[p] == '\r') ++p;
      continue;
    }
    text.push_back(c);
  }
  // An empty text is still a field: in "A,,B" the second call returns "", not nothing.
  text.erase(text.find_last_not_of(' ') + 1);
  position = p;
  return text;
}

}  // namespace dq
