#pragma once
// The three ways the graph's picture reaches a terminal, behind the frame writer's
// TerminalPicture step: sixel images, kitty graphics, or characters (braille and blocks).
#include <memory>
#include <string>

#include "platform/pictures/picture_scaling.h"
#include "platform/terminal/terminal_frame.h"

namespace dq {

enum class PictureKind { sixel, kitty, cells };

// The picture for the kind; cell is the terminal's cell size in pixels (image kinds).
// kittyEdits: the terminal applies kitty frame edits (else each change replaces the image).
std::unique_ptr<TerminalPicture> makeTerminalPicture(PictureKind kind, CellSize cell,
                                                     bool kittyEdits);

// Bytes that remove the kind's images from the terminal for good (written on the way out).
std::string pictureRestoreBytes(PictureKind kind);

}  // namespace dq
