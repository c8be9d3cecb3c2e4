#pragma once
// Pictures of the screen model as PNG files: the 640x350 screen in the 16 palette
// colours, the text mode drawn from the character grid with the 8x14 font and the
// graphics mode taken from the framebuffer. Used for F12 pictures and by the tests.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/screen_model.h"

namespace dq {

// The 640x350 palette indices that the screen shows, rows from top to bottom.
std::vector<std::uint8_t> renderScreen(const ScreenModel& screen);

// "dq2270-YYYYMMDD-HHMMSS.png" for the local time.
std::string screenshotFileName(std::time_t time);

// The screen as the bytes of a palette PNG file; false with a one-line reason when it
// cannot be made.
bool encodeScreenPng(const ScreenModel& screen, std::string& bytes, std::string& errorText);
// 640x350 palette indices as the bytes of a palette PNG file.
bool encodeIndexedPng(const std::vector<std::uint8_t>& indices, std::string& bytes,
                      std::string& errorText);
// Writes the screen as a palette PNG. On failure returns false with a one-line reason
// and leaves no partial file behind.
bool writeScreenPng(const ScreenModel& screen, const std::string& path, std::string& errorText);
// Writes 640x350 palette indices as a palette PNG (the same file format).
bool writeIndexedPng(const std::vector<std::uint8_t>& indices, const std::string& path,
                     std::string& errorText);
// Reads a PNG whose colours are all palette colours back into palette indices; false with
// a reason when it cannot be read, is not 640x350, or holds another colour.
bool readIndexedPng(const std::string& path, std::vector<std::uint8_t>& indices,
                    std::string& errorText);

}  // namespace dq
