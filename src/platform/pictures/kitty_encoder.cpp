/*
 * Turns the scaled graph into terminal escape strings that show, patch or delete one picture.
 * Nothing is written here: each function returns the text to send, or an empty string when there
 * are no pixels to send. Pixels pass from palette numbers to RGB bytes, through deflate and
 * base64, and are then cut into chunks that each get their own escape frame. A patch is addressed
 * by image number and pixel position, so the full picture has to be sent first, with the same
 * image number and the same cell size.
 */
#include "platform/pictures/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/palette.h"
#include "platform/unexpected_error.h"

namespace dq {
namespace {

// The image's pixels as RGB bytes, deflated (zlib format, as o=z expects).
std::vector<std::uint8_t> deflatedRgb(const IndexedImage& image) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (std::uint8_t index : image.pixels) {
    // The mask keeps the index inside the 16-entry palette whatever the high bits of the pixel
    // hold.
    const Rgb& colour = kPalette[index & 0x0F];
    rgb.push_back(colour.r);
    rgb.push_back(colour.g);
    rgb.push_back(colour.b);
  }
  uLongf size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> packed(size);
  // size goes in as the buffer's capacity and comes back as the number of bytes written, hence the
  // trimming below.
  const int rc = compress2(packed.data(), &size, rgb.data(), static_cast<uLong>(rgb.size()),
                           Z_DEFAULT_COMPRESSION);
  // With a buffer of compressBound bytes only a lack of memory can make it fail.
  if (rc != Z_OK) throw UnexpectedError(error::outOfMemory);
  packed.resize(size);
  return packed;
}

// One graphics command with its payload in chunks: the first chunk carries the keys, the
// others only what the protocol asks to repeat (continuation) and m.
std::string chunkedCommand(std::string_view keys, std::string_view continuation,
                           const std::string& payload) {
  std::string out;
  // 16 bytes per chunk cover the framing: a later chunk of an edit needs 13, three for the
  // opening, seven for a=f,m=1, one for the semicolon and two for the end.
  out.reserve(payload.size() + (payload.size() / kKittyChunkBytes + 1) * 16 + keys.size());
  std::size_t offset = 0;
  // The body runs at least once, so even an empty payload yields one complete command. A payload
  // of 10000 bytes goes out as 4096, 4096 and 1808; 4096 is a multiple of 4, so no base64 group is
  // split between chunks.
  do {
    const std::size_t size = std::min(kKittyChunkBytes, payload.size() - offset);
    const bool first = offset == 0;
    const bool more = offset + size < payload.size();
    out += "\x1b_G";
    if (first) {
      out += keys;
      if (more) out += ",m=1";
    } else {
      // The continuation is either empty or ends in its own comma, since m= is appended straight
      // after it.
      out += continuation;
      out += more ? "m=1" : "m=0";
    }
    out += ';';
    out.append(payload, offset, size);
    out += "\x1b\\";
    offset += size;
  } while (offset < payload.size());
  return out;
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

}  // namespace

std::string base64Encode(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                            std::uint32_t{data[i + 2]};
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left over fills two digits, the low four bits of the second being zero: 0x4D gives 19
  // and 16, so TQ==. Two bytes left over fill three digits and take one padding sign.
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string kittyShowImage(const IndexedImage& image, KittyPicture picture, int columns, int rows) {
  if (image.width <= 0 || image.height <= 0) return {};
  const std::vector<std::uint8_t> packed = deflatedRgb(image);
  const std::string keys = "a=T,f=24,o=z,s=" + number(image.width) + ",v=" + number(image.height) +
                           ",i=" + number(picture.image) + ",p=" + number(picture.placement) +
                           ",c=" + number(columns) + ",r=" + number(rows) + ",z=-1,C=1,q=2";
  return chunkedCommand(keys, "", base64Encode(packed.data(), packed.size()));
}

std::string kittyEditImage(const IndexedImage& patch, KittyPicture picture, int x, int y) {
  if (patch.width <= 0 || patch.height <= 0) return {};
  const std::vector<std::uint8_t> packed = deflatedRgb(patch);
  const std::string keys = "a=f,r=1,i=" + number(picture.image) + ",x=" + number(x) +
                           ",y=" + number(y) + ",s=" + number(patch.width) +
                           ",v=" + number(patch.height) + ",X=1,f=24,o=z,q=2";
  // Frame data keeps a=f on every chunk.
  return chunkedCommand(keys, "a=f,", base64Encode(packed.data(), packed.size()));
}

std::string kittyDeleteImage(KittyPicture picture) {
  return "\x1b_Ga=d,d=I,i=" + number(picture.image) + ",q=2\x1b\\";
}

std::string kittyShowFramebuffer(const Framebuffer& framebuffer, CellSize cell,
                                 KittyPicture picture) {
  return kittyShowImage(scalePixels(framebuffer, cell, picturePixels(cell)), picture, kColumns,
                        kRows);
}

std::string kittyEditCells(const Framebuffer& previous, const Framebuffer& current, CellSize cell,
                           CellRect cells, KittyPicture picture) {
  // The rectangle is in pixels of the whole scaled picture, which are also the pixels of the image
  // kittyShowFramebuffer transmits, so its corner serves unchanged as the patch position.
  const PixelRect changed = changedPixels(previous, current, cell, cells);
  if (changed.empty()) return {};
  return kittyEditImage(scalePixels(current, cell, changed), picture, changed.x, changed.y);
}

}  // namespace dq
