#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/screen_view.h"

namespace morvelti::host {

struct TerminalSize {
  int rows = 0;
  int columns = 0;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

/// The SGR foreground code (30-37, 90-97) of PC colour 0 to 15.
int SgrForeground(int pc_colour);

// Where an ANSI view sends its bytes.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  /// Sends `bytes` to the terminal, all of them; a failed write is dropped.
  virtual void Write(std::string_view bytes) = 0;
  /// The terminal's size; rows or columns 0 when it is not known.
  virtual TerminalSize Size() = 0;
};

// Paints the text screen on an ANSI/VT terminal: the screen stands at the
// terminal's top left, clipped to the terminal's size, code page 437 glyphs
// sent as UTF-8, the PC colours as SGR colours on black. Each Show sends only
// the cells that differ from what the terminal shows, in one write, and
// leaves the terminal cursor at the screen's cursor. The terminal is expected
// to have line wrapping off.
class AnsiScreenView final : public ScreenView {
 public:
  explicit AnsiScreenView(TerminalOutput& output) : output_(output) {}

  void Show(const ScreenImage& image) override;

  /// The next Show erases the terminal and paints every cell, as the first.
  void ForgetShown() { shown_known_ = false; }

  /// Whether cells are painted in their colours; without, every cell is in
  /// the terminal's own colours (NO_COLOR).
  void SetColours(bool colours) { colours_ = colours; }
  bool colours() const { return colours_; }

  /// The lowest terminal row where a visible glyph was ever painted; 0 before.
  int LowestRowWritten() const { return lowest_row_written_; }
  /// The terminal size the last Show painted for.
  TerminalSize PaintedSize() const { return size_; }
  /// The fewest rows and the fewest columns any Show painted for; 0 before
  /// the first.
  TerminalSize SmallestSize() const { return smallest_; }

 private:
  void ForgetCursor();
  void MoveTo(int row, int column);
  void SetColour(std::uint8_t colour);

  TerminalOutput& output_;
  std::string buffer_;
  std::array<ScreenCell, kScreenRows * kScreenColumns> shown_{};
  bool shown_known_ = false;  // false until the terminal was erased and painted
  TerminalSize size_;
  TerminalSize smallest_;
  int cursor_row_ = 0;  // where the terminal cursor stands; 0 when not known
  int cursor_column_ = 0;
  int colour_ = -1;     // the colour the terminal paints in; -1 when not known
  int lowest_row_written_ = 0;
  bool colours_ = true;
};

}  // namespace morvelti::host
