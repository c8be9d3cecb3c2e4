/*
 * Checks the escape sequences that show, edit and delete pictures through the kitty graphics
 * protocol. The tests act as the terminal: parseCommands splits the bytes into commands, receive
 * checks the chunking and joins the payloads, base64Decode and zlib unpack them, and expectRgbOf
 * compares the result with the palette colours of the source image. Small, noisy and graph-like
 * images are fed in, and the keys of the first chunk are compared with the expected ones.
 */
#include "platform/pictures/kitty_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <optional>

#include "platform/palette.h"

namespace dq {
namespace {

struct Command {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Splits the output into graphics commands ESC _ G keys ; payload ESC \.
std::optional<std::vector<Command>> parseCommands(const std::string& bytes) {
  std::vector<Command> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.compare(i, 3, "\x1b_G") != 0) return std::nullopt;
    // A base64 payload holds no ESC, so the first terminator found is the one that ends this
    // command.
    const std::size_t end = bytes.find("\x1b\\", i);
    if (end == std::string::npos) return std::nullopt;
    const std::string body = bytes.substr(i + 3, end - i - 3);
    const std::size_t semicolon = body.find(';');
    const std::string control = body.substr(0, semicolon);
    Command command;
    if (semicolon != std::string::npos) command.payload = body.substr(semicolon + 1);
    std::size_t k = 0;
    while (k < control.size()) {
      std::size_t comma = control.find(',', k);
      if (comma == std::string::npos) comma = control.size();
      const std::string pair = control.substr(k, comma - k);
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) return std::nullopt;
      if (!command.keys.emplace(pair.substr(0, eq), pair.substr(eq + 1)).second) {
        return std::nullopt;  // a key given twice
      }
      k = comma + 1;
    }
    out.push_back(command);
    i = end + 2;
  }
  return out;
}

// Strict decoder: the length has to be a multiple of four, and a character outside the alphabet
// gives nullopt. It shares no code with base64Encode, so an error there cannot cancel out here.
std::optional<std::vector<std::uint8_t>> base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding may stand only at the third and fourth place of the last group. Once one = is
      // seen, a letter after it is refused, as in Zg=A.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else {
        if (pad > 0 || (v[k] = value(c)) < 0) return std::nullopt;
      }
    }
    // Four 6-bit values make 24 bits, less one byte for each pad. Zg== gives 25 << 18 | 32 << 12 =
    // 0x660000, of which only the byte 0x66, the letter f, is kept.
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

struct Transmission {
  std::map<std::string, std::string> keys;  // of the first chunk
  std::vector<std::uint8_t> rgb;            // the inflated payload
};

// Checks the chunking rules and puts the payload back together.
Transmission receive(const std::string& bytes, const std::map<std::string, std::string>& repeat) {
  Transmission t;
  const auto commands = parseCommands(bytes);
  EXPECT_TRUE(commands);
  if (!commands || commands->empty()) return t;
  std::string payload;
  for (std::size_t i = 0; i < commands->size(); ++i) {
    const Command& c = (*commands)[i];
    const bool last = i + 1 == commands->size();
    EXPECT_LE(c.payload.size(), kKittyChunkBytes);
    EXPECT_EQ(c.payload.size() % 4, 0u);
    const auto m = c.keys.find("m");
    if (last) {
      EXPECT_TRUE(m == c.keys.end() || m->second == "0");
    } else {
      EXPECT_TRUE(m != c.keys.end() && m->second == "1") << "chunk " << i;
    }
    // Later chunks may carry m and the keys in repeat alone: none when an image is shown, a=f when
    // a frame is edited.
    if (i > 0) {
      auto others = c.keys;
      others.erase("m");
      EXPECT_EQ(others, repeat) << "chunk " << i << " carries more than m";
    }
    payload += c.payload;
  }
  t.keys = commands->front().keys;
  // m belongs to the chunking, so it is dropped to let tests compare the remaining keys exactly.
  t.keys.erase("m");
  const auto packed = base64Decode(payload);
  EXPECT_TRUE(packed);
  if (!packed) return t;
  // Three bytes for each pixel: 800 x 425 gives 1020000. stoul throws when s or v is missing,
  // since operator[] then yields an empty string.
  const std::size_t size = std::stoul(t.keys["s"]) * std::stoul(t.keys["v"]) * 3;
  t.rgb.resize(size);
  // uncompress reads got as the room available and sets it to the bytes written. Data that is too
  // long fails with an error code, data that is too short shows in the size comparison after it.
  uLongf got = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(t.rgb.data(), &got, packed->data(), static_cast<uLong>(packed->size())),
            Z_OK);
  EXPECT_EQ(got, size);
  return t;
}

void expectRgbOf(const std::vector<std::uint8_t>& rgb, const IndexedImage& image) {
  ASSERT_EQ(rgb.size(), image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb& c = kPalette[image.pixels[i]];
    ASSERT_EQ(rgb[3 * i], c.r) << "pixel " << i;
    ASSERT_EQ(rgb[3 * i + 1], c.g) << "pixel " << i;
    ASSERT_EQ(rgb[3 * i + 2], c.b) << "pixel " << i;
  }
}

// Noise-like, so that the deflated payload needs many chunks.
IndexedImage noiseImage(int width, int height) {
  IndexedImage image{width, height, {}};
  // The fixed seed gives the same image in each run. Unsigned arithmetic wraps by definition, and
  // bits 16 to 19 are taken because the lowest bits of such a generator repeat after a few steps.
  std::uint32_t state = 12345;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1103515245u + 12345u;
    image.pixels.push_back(static_cast<std::uint8_t>((state >> 16) & 15));
  }
  return image;
}

TEST(KittyEncoder, ShowsTheImageBelowTheTextScaledToTheCells) {
  const IndexedImage image = noiseImage(800, 425);
  const std::string bytes = kittyShowImage(image, KittyPicture{7, 3}, 80, 25);
  const Transmission t = receive(bytes, {});
  // The negative z puts the picture under the text, C=1 leaves the cursor where it was and q=2
  // keeps the terminal from answering.
  const std::map<std::string, std::string> keys{{"a", "T"},   {"f", "24"}, {"o", "z"}, {"s", "800"},
                                                {"v", "425"}, {"i", "7"},  {"p", "3"}, {"c", "80"},
                                                {"r", "25"},  {"z", "-1"}, {"C", "1"}, {"q", "2"}};
  EXPECT_EQ(t.keys, keys);
  expectRgbOf(t.rgb, image);
  EXPECT_GT(bytes.size(), 3 * kKittyChunkBytes);  // several chunks were needed
}

TEST(KittyEncoder, ASmallImageIsOneCommand) {
  const IndexedImage image = noiseImage(3, 2);
  const std::string bytes = kittyShowImage(image, KittyPicture{}, 1, 1);
  const auto commands = parseCommands(bytes);
  ASSERT_TRUE(commands);
  EXPECT_EQ(commands->size(), 1u);
  expectRgbOf(receive(bytes, {}).rgb, image);
}

TEST(KittyEncoder, EditsARectangleOfTheRootFrameInPlace) {
  const IndexedImage patch = noiseImage(170, 90);
  const std::string bytes = kittyEditImage(patch, KittyPicture{9, 1}, 160, 126);
  const Transmission t = receive(bytes, {{"a", "f"}});
  // Here r=1 names the root frame, not a number of rows, and X=1 replaces pixels instead of
  // blending them.
  const std::map<std::string, std::string> keys{
      {"a", "f"},  {"r", "1"}, {"i", "9"},  {"x", "160"}, {"y", "126"}, {"s", "170"},
      {"v", "90"}, {"X", "1"}, {"f", "24"}, {"o", "z"},   {"q", "2"}};
  EXPECT_EQ(t.keys, keys);
  expectRgbOf(t.rgb, patch);
}

std::unique_ptr<Framebuffer> graphFramebuffer() {
  auto fb = std::make_unique<Framebuffer>();
  for (int x = 69; x <= 571; ++x) (*fb)[34 * kPixelWidth + x] = (*fb)[316 * kPixelWidth + x] = 1;
  // A sawtooth between rows 155 and 194: x = 70 lands on 175 + 30 - 20 = 185.
  for (int x = 70; x <= 570; ++x) (*fb)[(175 + (x % 40) - 20) * kPixelWidth + x] = 14;
  return fb;
}

IndexedImage crop(const IndexedImage& image, PixelRect rect) {
  IndexedImage out{rect.width, rect.height, {}};
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) out.pixels.push_back(image.at(x, y));
  }
  return out;
}

TEST(KittyEncoder, FramebufferIsSentAtTheTerminalsCellSize) {
  auto fb = graphFramebuffer();
  const CellSize cell{10, 20};
  const Transmission t = receive(kittyShowFramebuffer(*fb, cell, KittyPicture{}), {});
  EXPECT_EQ(t.keys.at("s"), "800");
  EXPECT_EQ(t.keys.at("v"), "500");
  EXPECT_EQ(t.keys.at("c"), "80");
  EXPECT_EQ(t.keys.at("r"), "25");
  expectRgbOf(t.rgb, scaleCells(*fb, cell, kAllCells));
}

TEST(KittyEncoder, CellEditSendsOnlyTheChangedPixels) {
  auto before = graphFramebuffer();
  auto after = graphFramebuffer();
  const CellSize cell{9, 17};
  const CellRect cells{37, 2, 1, 21};
  EXPECT_TRUE(kittyEditCells(*before, *after, cell, cells, KittyPicture{}).empty());
  // Exclusive-or guarantees a change whatever the pixel held: at y = 176 it meets the curve and
  // turns 14 into 12. Column 301 / 8 = 37 and rows 40 / 14 = 2 to 310 / 14 = 22 lie just inside
  // the edited cells.
  for (int y = 40; y <= 310; y += 2) (*after)[y * kPixelWidth + 301] ^= 2;
  const std::string bytes = kittyEditCells(*before, *after, cell, cells, KittyPicture{});
  const Transmission t = receive(bytes, {{"a", "f"}});
  const PixelRect changed = changedPixels(*before, *after, cell, cells);
  EXPECT_EQ(t.keys.at("x"), std::to_string(changed.x));
  EXPECT_EQ(t.keys.at("y"), std::to_string(changed.y));
  EXPECT_EQ(t.keys.at("s"), std::to_string(changed.width));
  EXPECT_EQ(t.keys.at("v"), std::to_string(changed.height));
  EXPECT_LE(changed.width, 2);  // the one changed source column, a little wider when scaled
  expectRgbOf(t.rgb, crop(scaleCells(*after, cell, kAllCells), changed));
}

TEST(KittyEncoder, DeleteFreesTheImage) {
  EXPECT_EQ(kittyDeleteImage(KittyPicture{5, 2}), "\x1b_Ga=d,d=I,i=5,q=2\x1b\\");
}

// Lengths 0 to 6 cover each remainder modulo 3: one byte left over ends in two =, two bytes in
// one, and none needs no padding.
TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
              encoded);
  }
}

}  // namespace
}  // namespace dq
