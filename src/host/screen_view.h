#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvelti::host {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One character cell of the text screen: a code page 437 byte and its PC
// text colour (0 to 15), always on black.
struct ScreenCell {
  char byte = ' ';
  std::uint8_t colour = 7;

  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// What the text screen holds: 25 rows of 80 cells, and the cursor. Rows and
// columns count from 1. A cursor column of kScreenColumns + 1 means the
// cursor stands past the end of its row, after a byte in column 80.
struct ScreenImage {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  int cursor_row = 1;
  int cursor_column = 1;

  ScreenCell& At(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  const ScreenCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  /// The 80 bytes of a row.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
      text += At(row, column).byte;
    }
    return text;
  }
};

// Something that shows the text screen to a person.
class ScreenView {
 public:
  virtual ~ScreenView() = default;
  /// Makes the display show `image` exactly, painting only what differs from
  /// what it shows now. Never fails; a display that is gone shows nothing.
  virtual void Show(const ScreenImage& image) = 0;
};

}  // namespace morvelti::host
