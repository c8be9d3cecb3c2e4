/*
 * Renders the screen to palette indices and converts such pictures to and from PNG through
 * libpng's simplified interface. Writing goes from screen to indices to a PNG in memory and only
 * then to a file, while reading takes RGB pixels and looks each one up in the palette. Pictures of
 * any size but the screen's own are refused in both directions. Failures that are detected are
 * reported by a false result and a message in errorText, which is left alone on success.
 */
#include "platform/pictures/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/font8x14.h"
#include "platform/palette.h"

namespace dq {
namespace {

// Owns the libpng simplified-API control structure.
struct PngImage {
  png_image image{};
  PngImage() {
    // libpng checks the version and refuses a structure in which it is not set.
    image.version = PNG_IMAGE_VERSION;
    image.opaque = nullptr;
  }
  // A copy would share the opaque pointer, and both destructors would free it.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  // Needed above all for a read that is given up between its begin and finish calls, as when the
  // size is wrong.
  ~PngImage() { png_image_free(&image); }
};

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::array<png_byte, 16 * 3> paletteBytes() {
  std::array<png_byte, 16 * 3> bytes{};
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    bytes[i * 3] = kPalette[i].r;
    bytes[i * 3 + 1] = kPalette[i].g;
    bytes[i * 3 + 2] = kPalette[i].b;
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> renderScreen(const ScreenModel& screen) {
  // In graphics mode the pixels are copied as they are; otherwise each character cell is painted
  // onto black, with rows and columns counted from 1.
  if (screen.mode == ScreenMode::graphics) return {screen.pixels.begin(), screen.pixels.end()};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kPixelWidth) * kPixelHeight, 0);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      paintGlyph(out.data(), row, column, cell.code, cell.colour);
    }
  }
  return out;
}

std::string screenshotFileName(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  // The name takes 26 characters with a four-digit year, plus the terminating zero.
  char text[40];
  std::strftime(text, sizeof text, "dq2270-%Y%m%d-%H%M%S.png", &local);
  return text;
}

bool encodeIndexedPng(const std::vector<std::uint8_t>& indices, std::string& bytes,
                      std::string& errorText) {
  if (indices.size() != static_cast<std::size_t>(kPixelWidth) * kPixelHeight) {
    errorText = "picture is not 640x350";
    return false;
  }
  std::vector<std::uint8_t> clamped(indices.size());
  // The colour map has 16 entries, so the index is cut to its low four bits: 17 is stored as 1.
  for (std::size_t i = 0; i < indices.size(); ++i) clamped[i] = indices[i] & 15;
  const auto palette = paletteBytes();
  PngImage png;
  png.image.width = kPixelWidth;
  png.image.height = kPixelHeight;
  png.image.format = PNG_FORMAT_RGB_COLORMAP;
  png.image.colormap_entries = 16;
  // The first call tells the size, the second writes.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, clamped.data(), kPixelWidth,
                                palette.data()) == 0) {
    errorText = png.image.message;
    return false;
  }
  bytes.assign(size, '\0');
  if (png_image_write_to_memory(&png.image, bytes.data(), &size, 0, clamped.data(), kPixelWidth,
                                palette.data()) == 0) {
    errorText = png.image.message;
    return false;
  }
  // The second call sets size to the bytes it really wrote, and the string has to end there.
  bytes.resize(size);
  return true;
}

bool encodeScreenPng(const ScreenModel& screen, std::string& bytes, std::string& errorText) {
  return encodeIndexedPng(renderScreen(screen), bytes, errorText);
}

bool writeIndexedPng(const std::vector<std::uint8_t>& indices, const std::string& path,
                     std::string& errorText) {
  std::string bytes;
  if (!encodeIndexedPng(indices, bytes, errorText)) return false;
  // The picture is made before the file is opened, so that a picture that cannot be made
  // leaves whatever stands at the path; only a file this call has opened (and so emptied)
  // is removed again after a failure.
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    errorText = path + ": " + std::strerror(errno);
    return false;
  }
  // The result is kept rather than acted on, because the file must be closed either way before it
  // is removed. Release gives up ownership first, so that the deleter does not close it a second
  // time.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Buffered data reaches the file at the close, which can fail too (no room).
  if (std::fclose(file.release()) != 0 || !written) {
    errorText = path + ": write failed";
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool writeScreenPng(const ScreenModel& screen, const std::string& path, std::string& errorText) {
  return writeIndexedPng(renderScreen(screen), path, errorText);
}

bool readIndexedPng(const std::string& path, std::vector<std::uint8_t>& indices,
                    std::string& errorText) {
  PngImage png;
  if (!png_image_begin_read_from_file(&png.image, path.c_str())) {
    errorText = path + ": " + png.image.message;
    return false;
  }
  if (png.image.width != kPixelWidth || png.image.height != kPixelHeight) {
    errorText = path + ": picture is not 640x350";
    return false;
  }
  // Asking for RGB makes libpng convert whatever the file holds, so the order of the file's own
  // colour map does not matter, only the colours.
  png.image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, rgb.data(), 0, nullptr)) {
    errorText = path + ": " + png.image.message;
    return false;
  }
  indices.assign(static_cast<std::size_t>(kPixelWidth) * kPixelHeight, 0);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const png_byte* p = &rgb[i * 3];
    std::size_t colour = 0;
    // The match must be exact in all three channels; the first palette entry that fits gives the
    // index.
    while (colour < kPalette.size() && !(kPalette[colour].r == p[0] && kPalette[colour].g == p[1] &&
                                         kPalette[colour].b == p[2])) {
      ++colour;
    }
    // By now indices has been resized and filled up to this pixel, so after a failure here its
    // former contents are gone.
    if (colour == kPalette.size()) {
      errorText = path + ": a pixel is not a palette colour";
      return false;
    }
    indices[i] = static_cast<std::uint8_t>(colour);
  }
  return true;
}

}  // namespace dq
