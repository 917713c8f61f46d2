#include "host/posix/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/title_banner.h"
#include "host/posix_win32/cp437_glyphs.h"

namespace morvelti::host {
namespace {

// SGR foreground code of each PC colour, in PC order.
constexpr int kExpectedSgr[16] = {
    30, 34, 32, 36,  // black, blue, green, cyan
    31, 35, 33, 37,  // red, magenta, brown, light grey
    90, 94, 92, 96,  // dark grey, light blue, light green, light cyan
    91, 95, 93, 97,  // light red, light magenta, yellow, white
};

// A terminal with line wrapping off that understands what the view may
// send: cursor moves, SGR colours, erasing the display, mode switches, and
// UTF-8 text. Any other byte, a control byte in the text, or text written
// past the right edge fails the test.
class TestTerminal final : public TerminalOutput {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int foreground = 0;  // 0: the terminal's default
    int background = 0;
  };

  TestTerminal(int rows, int columns) : size(TerminalSize{rows, columns}) { Erase(); }

  void Write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    for (std::size_t i = 0; i < bytes.size();) i = Interpret(bytes, i);
  }
  TerminalSize Size() override { return size; }

  const Cell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * size.columns + column - 1)];
  }

  // Whether every cell of the screen that fits is shown as the image holds it.
  void ExpectShows(const ScreenImage& image) const {
    const int rows = std::min(size.rows, kScreenRows);
    const int columns = std::min(size.columns, kScreenColumns);
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const ScreenCell& expected = image.At(row, column);
        const Cell& shown = At(row, column);
        ASSERT_EQ(shown.glyph, Cp437CodePoint(static_cast<unsigned char>(expected.byte)))
            << "glyph at " << row << "," << column;
        ASSERT_EQ(shown.foreground, kExpectedSgr[expected.colour]) << "colour at " << row << "," << column;
        ASSERT_EQ(shown.background, 40) << "background at " << row << "," << column;
      }
    }
  }

  std::size_t BytesSince(std::size_t write_count) const {
    std::size_t bytes = 0;
    for (std::size_t i = write_count; i < writes.size(); ++i) bytes += writes[i].size();
    return bytes;
  }

  TerminalSize size;
  std::vector<std::string> writes;
  int cursor_row = 1;
  int cursor_column = 1;

 private:
  void Erase() {
    cells.assign(static_cast<std::size_t>(size.rows * size.columns), Cell{U' ', 0, background_});
  }

  std::size_t Interpret(std::string_view bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) return Sequence(bytes, i);
    if (byte < 0x20 || byte == 0x7F) {
      ADD_FAILURE() << "control byte " << int{byte} << " sent to the terminal";
      return i + 1;
    }
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t glyph = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
      glyph = (glyph << 6) | (static_cast<unsigned char>(bytes.at(i + k)) & 0x3F);
    }
    if (at_right_edge_) ADD_FAILURE() << "text written past the right edge in row " << cursor_row;
    cells[static_cast<std::size_t>((cursor_row - 1) * size.columns + cursor_column - 1)] = {
        glyph, foreground_, background_};
    if (cursor_column < size.columns) {
      ++cursor_column;
    } else {
      at_right_edge_ = true;
    }
    return i + length;
  }

  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    EXPECT_EQ(bytes.at(i + 1), '[') << "escape that is not a control sequence";
    std::size_t end = i + 2;
    while (end < bytes.size() && std::string_view("0123456789;?").find(bytes[end]) != std::string_view::npos) {
      ++end;
    }
    const std::string parameters(bytes.substr(i + 2, end - i - 2));
    const char final_byte = bytes.at(end);
    std::vector<int> numbers;
    if (parameters.empty() || parameters[0] != '?') {
      std::size_t start = 0;
      while (start <= parameters.size()) {
        const std::size_t semicolon = std::min(parameters.find(';', start), parameters.size());
        numbers.push_back(semicolon == start ? 0 : std::stoi(parameters.substr(start, semicolon - start)));
        start = semicolon + 1;
      }
    }
    if (final_byte == 'H' && numbers.size() == 2) {
      EXPECT_TRUE(numbers[0] >= 1 && numbers[0] <= size.rows && numbers[1] >= 1 && numbers[1] <= size.columns)
          << "cursor moved off the terminal to " << numbers[0] << "," << numbers[1];
      cursor_row = std::clamp(numbers[0], 1, size.rows);  // as a terminal does
      cursor_column = std::clamp(numbers[1], 1, size.columns);
      at_right_edge_ = false;
    } else if (final_byte == 'm') {
      for (int n : numbers) {
        if (n == 0) {
          foreground_ = background_ = 0;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
          foreground_ = n;
        } else if (n == 40) {
          background_ = n;
        } else {
          ADD_FAILURE() << "unexpected SGR " << n;
        }
      }
    } else if (final_byte == 'J' && parameters == "2") {
      Erase();
    } else if ((final_byte == 'h' || final_byte == 'l') && (parameters == "?25" || parameters == "?7")) {
    } else {
      ADD_FAILURE() << "unexpected sequence ESC [" << parameters << final_byte;
    }
    return end + 1;
  }

  std::vector<Cell> cells;
  int foreground_ = 0;
  int background_ = 0;
  bool at_right_edge_ = false;
};

ScreenImage AllBytesInAllColours() {
  ScreenImage image;
  for (int i = 0; i < 256; ++i) {
    image.cells[static_cast<std::size_t>(i * 7)] = {static_cast<char>(i), static_cast<std::uint8_t>(i % 16)};
  }
  image.cursor_row = 25;
  image.cursor_column = 81;
  return image;
}

TEST(AnsiViewTest, TerminalShowsEveryByteAsItsGlyphInItsColour) {
  TestTerminal terminal(25, 80);
  AnsiScreenView view(terminal);
  const ScreenImage image = AllBytesInAllColours();
  view.Show(image);
  terminal.ExpectShows(image);
  EXPECT_EQ(terminal.writes.size(), 1u);
  EXPECT_EQ(terminal.cursor_row, 25);
  EXPECT_EQ(terminal.cursor_column, 80);  // the cursor past the end of the row stays in the last column
}

TEST(AnsiViewTest, GlyphTableGivesCp437GlyphsAsUtf8) {
  struct Case {
    unsigned char byte;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0x00, " "},        {0x01, "\u263A"}, {0x0A, "\u25D9"}, {0x1B, "\u2190"},
      {0x41, "A"},        {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"},
      {0xC9, "\u2554"},   {0xCD, "\u2550"}, {0xE1, "\u00DF"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.utf8) << int{c.byte};

  // No glyph is a control character, and every one is a different character
  // apart from the two blanks 0x00 and 0x20.
  std::vector<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = Cp437CodePoint(static_cast<unsigned char>(byte));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << byte;
    if (byte == 0) continue;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), glyph), 0) << byte;
    seen.push_back(glyph);
  }
}

TEST(AnsiViewTest, EscapeByteInTheSystemTitleIsDrawnNotSent) {
  TestTerminal terminal(25, 80);
  AnsiScreenView view(terminal);
  console::Console console(&view);
  console::DrawTitleBanner(console);
  console::ShowProgress(console, 1, "C:\\BBS\\", 1, 1, "\x1b[2J\x1b]0;owned\x07\x1b" "c");
  console.Refresh(true);
  terminal.ExpectShows(console.Screen());
  EXPECT_EQ(terminal.At(5, 20).glyph, U'\u2190');
  EXPECT_EQ(terminal.At(5, 33).glyph, U'\u2022');  // the bell byte 0x07
  std::string sent;
  for (const std::string& write : terminal.writes) sent += write;
  EXPECT_NE(sent.find("\u2190[2J\u2190]0;owned\u2022\u2190c"), std::string::npos);
}

TEST(AnsiViewTest, RepaintSendsOnlyWhatChanged) {
  TestTerminal terminal(25, 80);
  AnsiScreenView view(terminal);
  ScreenImage image = AllBytesInAllColours();
  view.Show(image);

  std::size_t writes = terminal.writes.size();
  view.Show(image);
  EXPECT_EQ(terminal.BytesSince(writes), 0u);

  image.At(12, 40) = {'Z', 14};
  writes = terminal.writes.size();
  view.Show(image);
  EXPECT_EQ(terminal.writes.size(), writes + 1);
  EXPECT_LE(terminal.BytesSince(writes), 32u);
  terminal.ExpectShows(image);

  // A whole new panel goes out in one write, and the terminal follows it.
  console::Console console(&view);
  console::DrawTitleBanner(console);
  console::ShowProgress(console, 2, "D:\\FILES\\AREA2\\", 345, 17, "A BOARD");
  writes = terminal.writes.size();
  console.Refresh(true);
  EXPECT_EQ(terminal.writes.size(), writes + 1);
  terminal.ExpectShows(console.Screen());
}

TEST(AnsiViewTest, SmallerTerminalShowsTheTopLeftThatFits) {
  TestTerminal terminal(10, 40);
  AnsiScreenView view(terminal);
  console::Console console(&view);
  console::DrawTitleBanner(console);
  console::ShowProgress(console, 1, std::string(70, 'P'), 1, 1, "TITLE");
  console.Refresh(true);
  terminal.ExpectShows(console.Screen());  // the test terminal fails anything off its edges

  // Grown to full size, it gets the whole screen again.
  terminal = TestTerminal(30, 100);
  console.Refresh(true);
  terminal.ExpectShows(console.Screen());
}

TEST(AnsiViewTest, LowestRowWrittenCountsOnlyVisibleGlyphs) {
  TestTerminal terminal(25, 80);
  AnsiScreenView view(terminal);
  console::Console console(&view);
  console.Refresh(true);
  EXPECT_EQ(view.LowestRowWritten(), 0);
  console::DrawTitleBanner(console);
  console.MoveCursor(20, 1);
  console.WriteLine(std::string("  \0\xFF", 4));  // blank glyphs only
  console.Refresh(true);
  EXPECT_EQ(view.LowestRowWritten(), 12);
  console.MoveCursor(13, 1);
  console.WriteLine("AREA1 missing");
  console.Refresh(true);
  EXPECT_EQ(view.LowestRowWritten(), 13);
}

// A run over thousands of file areas inside one repaint interval paints
// once, and the forced refresh at its end shows the last panel.
TEST(AnsiViewTest, ThrottledConsolePaintsOncePerIntervalUnlessForced) {
  TestTerminal terminal(25, 80);
  AnsiScreenView view(terminal);
  auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(5));
  console::Console console(&view, [&now] { return now; });
  console::DrawTitleBanner(console);
  for (std::int16_t index = 1; index <= 3000; ++index) {
    console::ShowProgress(console, 2, "C:\\BBS\\AREA2\\", 3000, index, "BOARD");
  }
  EXPECT_EQ(terminal.writes.size(), 1u);
  now += console::Console::kRepaintInterval;
  console::ShowProgress(console, 2, "C:\\BBS\\AREA2\\", 3000, 1, "BOARD");
  EXPECT_EQ(terminal.writes.size(), 2u);
  console::ShowProgress(console, 2, "C:\\BBS\\AREA2\\", 3000, 2999, "BOARD");
  EXPECT_EQ(terminal.writes.size(), 2u);
  console.Refresh(true);
  EXPECT_EQ(terminal.writes.size(), 3u);
  terminal.ExpectShows(console.Screen());
}

}  // namespace
}  // namespace morvelti::host
