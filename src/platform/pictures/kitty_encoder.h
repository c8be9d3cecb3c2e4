#pragma once
// The kitty graphics protocol (kitty; Konsole in part): the scaled graph sent once as an
// image shown below the text, and rectangles of it replaced in place afterwards.
//
// Every command is an APC string ESC _ G keys ; base64 payload ESC \, the payload split in
// chunks of at most 4096 bytes (m=1 on all chunks but the last). Pixels go as RGB (f=24),
// zlib-compressed (o=z); q=2 keeps the terminal from answering.
#include <cstdint>
#include <string>

#include "platform/pictures/picture_scaling.h"

namespace dq {

// The image and placement numbers the presenter uses for the graph (both non-zero).
struct KittyPicture {
  std::uint32_t image = 1;
  std::uint32_t placement = 1;
};

inline constexpr std::size_t kKittyChunkBytes = 4096;

// Transmits the image and shows it with its top-left at the cursor's cell, scaled into
// columns x rows cells (c=, r=), below the text (z=-1) so that the text grid written as
// characters stays on top, without moving the cursor (C=1). Sending it again with the same
// numbers replaces the picture without flicker.
std::string kittyShowImage(const IndexedImage& image, KittyPicture picture, int columns, int rows);

// Replaces the pixels of the shown image from (x, y) on with the patch (a=f on the root frame,
// r=1, plain overwrite X=1). x and y are pixels of the transmitted image.
std::string kittyEditImage(const IndexedImage& patch, KittyPicture picture, int x, int y);

// Deletes the picture's image and frees its data (a=d, d=I).
std::string kittyDeleteImage(KittyPicture picture);

// The whole framebuffer scaled to the terminal's cells, shown over the 80x25 cells.
std::string kittyShowFramebuffer(const Framebuffer& framebuffer, CellSize cell,
                                 KittyPicture picture);

// The edit that brings the shown picture from previous to current within the cells: only the
// smallest pixel rectangle that changed is sent. Empty when nothing changed there.
std::string kittyEditCells(const Framebuffer& previous, const Framebuffer& current, CellSize cell,
                           CellRect cells, KittyPicture picture);

// Base64 (RFC 4648, with padding), for the payloads.
std::string base64Encode(const std::uint8_t* data, std::size_t size);

}  // namespace dq
