/*
 * Converts text-screen bytes and colours to console cells and sends the output only the rows that
 * need painting, then the cursor. Show compares each image with a copy of what it last sent and
 * updates that copy as it builds the write. LowestVisibleRow reads the same copy, so its answer is
 * as of the last Show.
 */
#include "host/win32/console_cells.h"

#include <algorithm>

#include "host/posix_win32/cp437_glyphs.h"

namespace morvelti::host {

namespace {

// Glyphs a console shows as nothing at all.
bool IsBlank(char16_t glyph) { return glyph == u' ' || glyph == u'\u00A0'; }

std::size_t IndexOf(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
}

}  // namespace

ConsoleCell ToConsoleCell(const ScreenCell& cell) {
  // Every code point of the table lies in the Basic Multilingual Plane, so
  // one UTF-16 unit holds it.
  return {static_cast<char16_t>(Cp437CodePoint(static_cast<unsigned char>(cell.byte))),
          static_cast<std::uint16_t>(cell.colour & 0x0F)};
}

void ConsoleCellView::Show(const ScreenImage& image) {
  int first = 0;
  int last = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Before the first paint the copy counts for nothing, so rows 1 to 25 all differ.
      if (shown_known_ && shown_[IndexOf(row, column)] == ToConsoleCell(image.At(row, column))) {
        continue;
      }
      if (first == 0) first = row;
      last = row;
      break;
    }
  }

  if (first != 0) {
    band_.clear();
    for (int row = first; row <= last; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const ConsoleCell cell = ToConsoleCell(image.At(row, column));
        band_.push_back(cell);
        shown_[IndexOf(row, column)] = cell;
      }
    }
    output_.WriteRows(first, band_);
    shown_known_ = true;
  }

  const int row = std::clamp(image.cursor_row, 1, kScreenRows);
  const int column = std::clamp(image.cursor_column, 1, kScreenColumns);
  // Both fields start at 0, which no clamped value equals, so the first Show moves the cursor.
  if (row != cursor_row_ || column != cursor_column_) {
    output_.MoveCursor(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
  }
}

// Counted from 1, the result added to a 0-based origin gives the row just below: origin 0 and
// lowest row 12 give buffer row 12.
int ConsoleCellView::LowestVisibleRow() const {
  if (!shown_known_) return 0;
  for (int row = kScreenRows; row >= 1; --row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!IsBlank(shown_[IndexOf(row, column)].glyph)) return row;
    }
  }
  return 0;
}

}  // namespace morvelti::host
