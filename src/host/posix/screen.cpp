#include "host/posix/screen.h"

#include <algorithm>

#include "host/posix_win32/cp437_glyphs.h"

namespace morvelti::host {

namespace {

// SGR foreground codes of the PC colours. The PC counts blue, green, red
// (1, 2, 4) where ANSI counts red, green, blue; 8 to 15 are the bright ones.
constexpr std::array<int, 16> kSgrForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};

// The reset comes first because many terminals erase with the current background colour.
constexpr std::string_view kResetAndErase = "\x1b[0m\x1b[2J";

bool ShowsBlank(char byte) { return byte == ' ' || byte == '\0' || byte == '\xFF'; }

void AppendNumber(std::string& buffer, int number) { buffer += std::to_string(number); }

}  // namespace

// The mask keeps the index within the table: 0x1C becomes 12, which gives 91.
int SgrForeground(int pc_colour) { return kSgrForeground[static_cast<std::size_t>(pc_colour & 0x0F)]; }

void AnsiScreenView::ForgetCursor() {
  // Rows count from 1, so 0 matches no target and the next MoveTo must send a position. Likewise
  // -1 matches no 8-bit colour.
  cursor_row_ = 0;
  colour_ = -1;
}

void AnsiScreenView::MoveTo(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  buffer_ += "\x1b[";
  AppendNumber(buffer_, row);
  buffer_ += ';';
  AppendNumber(buffer_, column);
  buffer_ += 'H';
  cursor_row_ = row;
  cursor_column_ = column;
}

void AnsiScreenView::SetColour(std::uint8_t colour) {
  if (!colours_ || colour == colour_) return;
  buffer_ += "\x1b[";
  AppendNumber(buffer_, SgrForeground(colour));
  buffer_ += ";40m";
  colour_ = colour;
}

void AnsiScreenView::Show(const ScreenImage& image) {
  TerminalSize size = output_.Size();
  if (size.rows <= 0 || size.columns <= 0) size = {kScreenRows, kScreenColumns};
  if (size != size_) {
    // A resized terminal may have moved or dropped what it showed.
    size_ = size;
    shown_known_ = false;
    smallest_ = smallest_.rows == 0 ? size
                                    : TerminalSize{std::min(smallest_.rows, size.rows),
                                                   std::min(smallest_.columns, size.columns)};
  }
  buffer_.clear();
  if (!shown_known_) {
    buffer_ += kResetAndErase;
    ForgetCursor();
  }

  const int rows = std::min(kScreenRows, size_.rows);
  const int columns = std::min(kScreenColumns, size_.columns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell& cell = image.At(row, column);
      ScreenCell& shown = shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
      if (shown_known_ && shown == cell) continue;
      MoveTo(row, column);
      SetColour(cell.colour);
      buffer_ += Cp437Glyph(static_cast<unsigned char>(cell.byte));
      shown = cell;
      // With line wrapping off the cursor stays in the last column.
      if (column < size_.columns) {
        ++cursor_column_;
      } else {
        cursor_row_ = 0;
      }
      if (!ShowsBlank(cell.byte)) lowest_row_written_ = std::max(lowest_row_written_, row);
    }
  }
  shown_known_ = true;
  MoveTo(std::min(image.cursor_row, rows), std::min(image.cursor_column, columns));

  if (!buffer_.empty()) output_.Write(buffer_);
}

}  // namespace morvelti::host
