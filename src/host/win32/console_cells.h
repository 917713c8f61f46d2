#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/screen_view.h"

namespace morvelti::host {

// A character cell as a Windows console holds it: a UTF-16 glyph and an
// attribute word. The low four bits of the attribute are the foreground in
// the PC's own order (blue 1, green 2, red 4, bright 8); the next four are
// the background, always black here.
struct ConsoleCell {
  char16_t glyph = u' ';
  std::uint16_t attribute = 7;

  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

/// The console cell that shows `cell`: the code page 437 glyph of its byte
/// (never a control character) in its PC colour on black.
ConsoleCell ToConsoleCell(const ScreenCell& cell);

// Where a ConsoleCellView sends what it paints.
class ConsoleCellOutput {
 public:
  virtual ~ConsoleCellOutput() = default;
  /// Writes whole rows of the screen in one go: `cells` holds
  /// kScreenColumns cells for each row from `first_row` (counted from 1) on.
  virtual void WriteRows(int first_row, std::span<const ConsoleCell> cells) = 0;
  /// Puts the console's cursor on this cell of the screen.
  virtual void MoveCursor(int row, int column) = 0;
};

// Paints the text screen on a console that holds cells: each Show writes the
// band of rows from the first to the last row that differs from what the
// console shows, in one write, and leaves the console's cursor at the
// screen's cursor (a cursor past the end of a row stays in column 80).
class ConsoleCellView final : public ScreenView {
 public:
  explicit ConsoleCellView(ConsoleCellOutput& output) : output_(output) {}

  void Show(const ScreenImage& image) override;

  /// The lowest row of the screen on which the console shows a visible
  /// glyph; 0 when it shows none or nothing was painted yet.
  int LowestVisibleRow() const;

 private:
  ConsoleCellOutput& output_;
  std::array<ConsoleCell, kScreenRows * kScreenColumns> shown_{};
  bool shown_known_ = false;  // false until the first Show painted every row
  int cursor_row_ = 0;        // where the console's cursor stands; 0: not known
  int cursor_column_ = 0;
  std::vector<ConsoleCell> band_;
};

}  // namespace morvelti::host
