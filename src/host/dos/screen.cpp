/*
 * Paints the text screen by writing words straight into video memory, while the mode and the
 * cursor go through the BIOS. Open saves the cursor shape that Restore puts back, and open_ makes
 * Restore do nothing before Open or a second time.
 */
#include "host/dos/screen.h"

#include "host/dos/interrupts.h"

namespace morvelti::dos {

namespace {

constexpr std::uint16_t kVideoSegment = 0xB800;
constexpr std::uint8_t kTextMode = 3;
constexpr std::uint16_t kHiddenCursor = 0x2000;
constexpr std::uint16_t kCells = host::kScreenRows * host::kScreenColumns;

// One row of words for video memory, kept off the small stack.
std::uint16_t row_words[host::kScreenColumns];

void SetCursorShape(std::uint16_t shape) {
  Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  CallVideoBios(r);
}

void SetCursorPosition(int row, int column) {
  Registers r;
  r.ax = 0x0200;
  r.bx = 0;  // page 0
  // The BIOS counts from 0, with the row in DH and the column in DL: row 25, column 80 gives
  // 0x184F.
  r.dx = static_cast<std::uint16_t>(((row - 1) << 8) | (column - 1));
  CallVideoBios(r);
}

}  // namespace

void TextScreen::Open() {
  Registers mode;
  mode.ax = 0x0F00;
  CallVideoBios(mode);
  if ((mode.ax & 0x7F) != kTextMode) {
    Registers set;
    set.ax = kTextMode;
    CallVideoBios(set);
  }
  Registers cursor;
  cursor.ax = 0x0300;
  cursor.bx = 0;
  CallVideoBios(cursor);
  // Read after any mode change, which resets the shape, and before the cursor is hidden.
  cursor_shape_ = cursor.cx;
  SetCursorShape(kHiddenCursor);
  open_ = true;
}

void TextScreen::Show(const host::ScreenImage& image) {
  for (int row = 0; row < host::kScreenRows; ++row) {
    for (int column = 0; column < host::kScreenColumns; ++column) {
      const host::ScreenCell& cell = image.At(row + 1, column + 1);
      // Colour 7 and the letter A give 0x0741. Without the unsigned cast a byte from 0x80 up could
      // spread its sign into the attribute.
      row_words[column] = static_cast<std::uint16_t>(
          (cell.colour & 0x0F) << 8 | static_cast<unsigned char>(cell.byte));
    }
    CopyWordsOut(kVideoSegment, static_cast<std::uint16_t>(row * host::kScreenColumns * 2),
                 row_words, host::kScreenColumns);
  }
  int row = image.cursor_row;
  int column = image.cursor_column;
  if (column > host::kScreenColumns) column = host::kScreenColumns;
  SetCursorPosition(row, column);
}

void TextScreen::BeginOutputAt(int row, int column, int colour) {
  static_cast<void>(colour);
  // On the last row there is no next one, so output starts again at that row's first column.
  if (column > host::kScreenColumns) {  // past the end of the row
    column = 1;
    if (row < host::kScreenRows) ++row;
  }
  SetCursorPosition(row, column);
}

void TextScreen::Restore() {
  if (!open_) return;
  SetCursorShape(cursor_shape_);
  open_ = false;
}

FarPointer TextScreen::VideoMemory() { return {kVideoSegment, 0}; }

void TextScreen::ReadVideoMemory(std::uint16_t* words) {
  CopyWordsIn(kVideoSegment, 0, words, kCells);
}

}  // namespace morvelti::dos
