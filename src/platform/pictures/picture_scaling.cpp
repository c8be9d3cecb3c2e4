/*
 * Scales the framebuffer to the terminal's cell size and works out which parts of it have to be
 * sent again. Both scaling and clipping work on the fixed cell grid, and every pixel is looked up
 * through its own cell, which is why a patch matches the same area of a full picture. For updates,
 * two framebuffers are compared into a mask of cells, the mask becomes runs per row, the runs are
 * stacked into rectangles, and nearby rectangles are joined when that adds few unchanged cells. A
 * second, finer comparison works on scaled pixels inside a given cell rectangle. No state is kept
 * between calls, so the caller supplies the previous framebuffer.
 */
#include "platform/pictures/picture_scaling.h"

#include <algorithm>
#include <cstring>

namespace dq {
namespace {

// Joining two rectangles into their bounding box is worth it while it takes in no more
// than this many cells that did not change: each patch costs a cursor move and a header.
constexpr int kJoinSlackCells = 4;
// Past this many rectangles, each row's changes are taken as one span, which bounds the
// work of joining on frames that changed all over.
constexpr std::size_t kMaxRectsToJoin = 32;

struct Span {
  int begin;
  int end;  // one past the last source pixel
};

// For each target pixel offset inside a cell, the source pixel offsets it stands for.
std::vector<Span> axisSpans(int source, int target) {
  std::vector<Span> spans(static_cast<std::size_t>(target));
  for (int t = 0; t < target; ++t) {
    if (target >= source) {
      // The centre of target pixel t, mapped back to the source and rounded down. From 8 to 16
      // pixels, t = 0, 1, 2 give 0, 0, 1, so each source pixel appears twice.
      const int centre = ((2 * t + 1) * source) / (2 * target);
      spans[t] = {centre, centre + 1};
    } else {
      // Each span begins where the last one ended, so no source pixel is skipped, and none is
      // empty because target is smaller than source. From 14 to 10 pixels, t = 1 covers pixel 1
      // and t = 2 covers pixels 2 and 3.
      spans[t] = {(t * source) / target, ((t + 1) * source) / target};
    }
  }
  return spans;
}

PixelRect intersect(PixelRect a, PixelRect b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that are apart or only share an edge give an empty result, never a negative size.
  if (x1 <= x0 || y1 <= y0) return PixelRect{x0, y0, 0, 0};
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

int area(const CellRect& r) {
  return r.columns * r.rows;
}

CellRect bounds(const CellRect& a, const CellRect& b) {
  const int c0 = std::min(a.column, b.column);
  const int r0 = std::min(a.row, b.row);
  const int c1 = std::max(a.column + a.columns, b.column + b.columns);
  const int r1 = std::max(a.row + a.rows, b.row + b.rows);
  return CellRect{c0, r0, c1 - c0, r1 - r0};
}

bool overlaps(const CellRect& a, const CellRect& b) {
  // The ends are exclusive, so rectangles that merely touch do not overlap.
  return a.column < b.column + b.columns && b.column < a.column + a.columns &&
         a.row < b.row + b.rows && b.row < a.row + a.rows;
}

bool contains(const CellRect& outer, const CellRect& inner) {
  return inner.column >= outer.column && inner.row >= outer.row &&
         inner.column + inner.columns <= outer.column + outer.columns &&
         inner.row + inner.rows <= outer.row + outer.rows;
}

// Stacks row spans into rectangles: a span continues the rectangle above it when it has
// the same columns.
std::vector<CellRect> stackSpans(const std::vector<std::vector<CellRect>>& spansByRow) {
  std::vector<CellRect> done;
  // Rectangles that reach down to the row before the current one, and so can still grow.
  std::vector<CellRect> open;
  for (const auto& spans : spansByRow) {
    std::vector<CellRect> next;
    for (const CellRect& span : spans) {
      auto above = std::find_if(open.begin(), open.end(), [&](const CellRect& r) {
        return r.column == span.column && r.columns == span.columns && r.row + r.rows == span.row;
      });
      if (above != open.end()) {
        CellRect grown = *above;
        ++grown.rows;
        next.push_back(grown);
        // Taken out of open so that it is not also filed as done below; what remains in open after
        // the row found no continuation and is finished.
        open.erase(above);
      } else {
        next.push_back(span);
      }
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

// Joins rectangles while the cheapest join takes in at most kJoinSlackCells unchanged
// cells. A join takes in every rectangle its bounding box touches, and only happens when
// those lie wholly inside the box, so the result never overlaps.
void joinCheapPairs(std::vector<CellRect>& rects) {
  for (;;) {
    // One above the limit, which also stands for no acceptable join found.
    int bestWaste = kJoinSlackCells + 1;
    CellRect bestBox{};
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const CellRect box = bounds(rects[i], rects[j]);
        int covered = 0;
        bool clean = true;
        for (const CellRect& r : rects) {
          if (!overlaps(box, r)) continue;
          if (!contains(box, r)) {
            clean = false;
            break;
          }
          covered += area(r);
        }
        if (!clean) continue;
        // The rectangles do not overlap, so their areas add up without counting a cell twice. Two
        // runs of 3 cells in one row with 2 cells between them have a box of 8 and cover 6, a
        // waste of 2, so they may be joined.
        const int waste = area(box) - covered;
        if (waste < bestWaste) {
          bestWaste = waste;
          bestBox = box;
        }
      }
    }
    if (bestWaste > kJoinSlackCells) return;
    // The box holds at least the two rectangles it was made from, so every round leaves at least
    // one fewer and the loop ends.
    std::erase_if(rects, [&](const CellRect& r) { return contains(bestBox, r); });
    rects.push_back(bestBox);
  }
}

}  // namespace

CellSize usableCellSize(CellSize cell) {
  return CellSize{std::max(cell.width, 1), std::max(cell.height, 1)};
}

PixelRect picturePixels(CellSize cell) {
  cell = usableCellSize(cell);
  return PixelRect{0, 0, kColumns * cell.width, kRows * cell.height};
}

CellRect clipCells(CellRect cells) {
  const int c0 = std::clamp(cells.column, 0, kColumns);
  const int r0 = std::clamp(cells.row, 0, kRows);
  // The far edge is taken from the unclipped start, so a rectangle hanging over the left side
  // loses the part outside: column -2 with 5 columns becomes column 0 with 3. Using c0 as the
  // lower limit keeps the width from going negative.
  const int c1 = std::clamp(cells.column + std::max(cells.columns, 0), c0, kColumns);
  const int r1 = std::clamp(cells.row + std::max(cells.rows, 0), r0, kRows);
  return CellRect{c0, r0, c1 - c0, r1 - r0};
}

PixelRect cellPixels(CellRect cells, CellSize cell) {
  cell = usableCellSize(cell);
  cells = clipCells(cells);
  return PixelRect{cells.column * cell.width, cells.row * cell.height, cells.columns * cell.width,
                   cells.rows * cell.height};
}

IndexedImage scalePixels(const Framebuffer& framebuffer, CellSize cell, PixelRect rect) {
  cell = usableCellSize(cell);
  rect = intersect(rect, picturePixels(cell));
  IndexedImage image;
  if (rect.empty()) return image;
  image.width = rect.width;
  image.height = rect.height;
  image.pixels.resize(static_cast<std::size_t>(rect.width) * rect.height);

  const std::vector<Span> columnSpans = axisSpans(kCellWidth, cell.width);
  const std::vector<Span> rowSpans = axisSpans(kCellHeight, cell.height);
  std::vector<Span> xs(static_cast<std::size_t>(rect.width));
  for (int i = 0; i < rect.width; ++i) {
    // The cell and the offset within it are looked up separately, so the pattern restarts at every
    // cell border. With cells 10 wide, x = 23 is offset 3 in cell 2: base 16 plus source offset 2
    // gives source column 18.
    const int x = rect.x + i;
    const Span s = columnSpans[x % cell.width];
    const int base = (x / cell.width) * kCellWidth;
    xs[i] = {base + s.begin, base + s.end};
  }
  std::vector<Span> ys(static_cast<std::size_t>(rect.height));
  for (int j = 0; j < rect.height; ++j) {
    const int y = rect.y + j;
    const Span s = rowSpans[y % cell.height];
    const int base = (y / cell.height) * kCellHeight;
    ys[j] = {base + s.begin, base + s.end};
  }

  // When neither side shrinks, every span is one pixel long and a plain copy is enough. If just
  // one side shrinks, the search below handles both, the other side's spans having length one.
  const bool oneSourcePixel = cell.width >= kCellWidth && cell.height >= kCellHeight;
  std::uint8_t* out = image.pixels.data();
  for (const Span& y : ys) {
    if (oneSourcePixel) {
      const std::uint8_t* sourceRow = framebuffer.data() + y.begin * kPixelWidth;
      for (const Span& x : xs) *out++ = sourceRow[x.begin];
      continue;
    }
    for (const Span& x : xs) {
      std::uint8_t value = 0;
      for (int sy = y.begin; sy < y.end && value == 0; ++sy) {
        for (int sx = x.begin; sx < x.end; ++sx) {
          value = framebuffer[sy * kPixelWidth + sx];
          if (value != 0) break;
        }
      }
      *out++ = value;
    }
  }
  return image;
}

IndexedImage scaleCells(const Framebuffer& framebuffer, CellSize cell, CellRect cells) {
  return scalePixels(framebuffer, cell, cellPixels(cells, cell));
}

CellMask changedCells(const Framebuffer& previous, const Framebuffer& current) {
  static_assert(kCellWidth == sizeof(std::uint64_t), "a cell row is compared as one word");
  CellMask mask{};
  for (int y = 0; y < kPixelHeight; ++y) {
    const std::uint8_t* a = previous.data() + static_cast<std::size_t>(y) * kPixelWidth;
    const std::uint8_t* b = current.data() + static_cast<std::size_t>(y) * kPixelWidth;
    bool* flags = mask.data() + (y / kCellHeight) * kColumns;
    for (int column = 0; column < kColumns; ++column) {
      std::uint64_t u = 0;
      std::uint64_t v = 0;
      // Copied with memcpy because the rows are byte arrays, which a 64-bit pointer may not read
      // directly.
      std::memcpy(&u, a + column * kCellWidth, sizeof u);
      std::memcpy(&v, b + column * kCellWidth, sizeof v);
      // The 14 pixel rows of a cell row share these flags, so a difference found in an earlier one
      // has to be kept.
      flags[column] = flags[column] || u != v;
    }
  }
  return mask;
}

std::vector<CellRect> coverCells(const CellMask& mask) {
  // Runs of flagged cells in each row; runs with only a few cells between them (dashed
  // lines, words of a text) are taken as one.
  std::vector<std::vector<CellRect>> runs(kRows);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns;) {
      if (!mask[row * kColumns + column]) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < kColumns && mask[row * kColumns + column]) ++column;
      std::vector<CellRect>& rowRuns = runs[row];
      // A run ending before column 5 and one starting at column 9 have 4 cells between them and
      // become one; starting at column 10 they stay apart.
      if (!rowRuns.empty() &&
          start - (rowRuns.back().column + rowRuns.back().columns) <= kJoinSlackCells) {
        rowRuns.back().columns = column - rowRuns.back().column;
      } else {
        rowRuns.push_back(CellRect{start, row, column - start, 1});
      }
    }
  }
  std::vector<CellRect> rects = stackSpans(runs);
  if (rects.size() > kMaxRectsToJoin) {
    // Changes all over: one span per row, from its first to its last changed cell.
    for (auto& row : runs) {
      // Leaves at most one span in each of the 25 rows, so at most 25 rectangles go on to the
      // joining, whose cost rises steeply with their number.
      if (row.size() > 1) row = {bounds(row.front(), row.back())};
    }
    rects = stackSpans(runs);
  }
  joinCheapPairs(rects);
  // Joined boxes were appended at the end, so the order has to be restored.
  std::sort(rects.begin(), rects.end(), [](const CellRect& a, const CellRect& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return rects;
}

std::vector<CellRect> changedCellRects(const Framebuffer& previous, const Framebuffer& current) {
  return coverCells(changedCells(previous, current));
}

PixelRect changedPixels(const Framebuffer& previous, const Framebuffer& current, CellSize cell,
                        CellRect cells) {
  const PixelRect area = cellPixels(cells, cell);
  // Both pictures are scaled before they are compared, since a changed source pixel may not show
  // at this cell size. They have equal dimensions, coming from the same rectangle and cell size.
  const IndexedImage before = scalePixels(previous, cell, area);
  const IndexedImage after = scalePixels(current, cell, area);
  int x0 = after.width, y0 = after.height, x1 = -1, y1 = -1;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (before.at(x, y) == after.at(x, y)) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return PixelRect{area.x, area.y, 0, 0};
  // x1 and y1 are the last differing pixels themselves, hence the added one: differences from x =
  // 3 to x = 7 give a width of 5. Adding the area's corner turns positions in the cut-out into
  // positions in the whole picture.
  return PixelRect{area.x + x0, area.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace dq
