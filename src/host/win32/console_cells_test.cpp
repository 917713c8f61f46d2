/*
 * Drives the cell view against an in-memory console that applies each write to its own grid and
 * logs it, so that a test can check both what ends up on display and how many writes and cursor
 * moves it took. Some tests pass hand-made images straight to Show; the last two put the console
 * model before the view and compare after Refresh. The view keeps a reference to its output, so
 * each test declares the output first.
 */
#include "host/win32/console_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/title_banner.h"
#include "host/posix_win32/cp437_glyphs.h"

namespace morvelti::host {
namespace {

// A console of 25 rows of 80 cells that applies what the view sends and
// keeps a record of every call.
class TestConsole final : public ConsoleCellOutput {
 public:
  struct Write {
    int first_row;
    int rows;
  };

  void WriteRows(int first_row, std::span<const ConsoleCell> cells) override {
    // A failed ASSERT returns from this function only: the bad write is neither applied nor
    // logged, and the test body runs on to its own checks.
    ASSERT_EQ(cells.size() % kScreenColumns, 0u) << "a write of part of a row";
    const int rows = static_cast<int>(cells.size() / kScreenColumns);
    ASSERT_GE(first_row, 1);
    ASSERT_LE(first_row + rows - 1, kScreenRows);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      shown[static_cast<std::size_t>((first_row - 1) * kScreenColumns) + i] = cells[i];
    }
    writes.push_back({first_row, rows});
  }
  void MoveCursor(int row, int column) override {
    cursor_row = row;
    cursor_column = column;
    ++cursor_moves;
  }

  const ConsoleCell& At(int row, int column) const {
    return shown[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  // The colour is compared unmasked, while the view keeps only its low four bits, so images passed
  // here need colours from 0 to 15.
  void ExpectShows(const ScreenImage& image) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const ScreenCell& cell = image.At(row, column);
        ASSERT_EQ(At(row, column).glyph, Cp437CodePoint(static_cast<unsigned char>(cell.byte)))
            << "glyph at " << row << "," << column;
        ASSERT_EQ(At(row, column).attribute, cell.colour) << "attribute at " << row << "," << column;
      }
    }
  }

  std::array<ConsoleCell, kScreenRows * kScreenColumns> shown{};
  std::vector<Write> writes;
  int cursor_row = 0;
  int cursor_column = 0;
  int cursor_moves = 0;
};

// Every byte in every colour, row after row, the cursor past the end of the
// last row.
ScreenImage AllBytesInAllColours() {
  ScreenImage image;
  // Cell 300, for example, is row 4, column 61, and gets byte 44 in colour 1.
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    image.cells[static_cast<std::size_t>(i)] = {static_cast<char>(i % 256),
                                                static_cast<std::uint8_t>(i / 256 % 16)};
  }
  image.cursor_row = kScreenRows;
  image.cursor_column = kScreenColumns + 1;
  return image;
}

TEST(ConsoleCellsTest, CellIsTheCp437GlyphInThePcColourOnBlack) {
  struct Case {
    ScreenCell cell;
    ConsoleCell expected;
  };
  const Case cases[] = {
      {{'A', 7}, {u'A', 0x07}},
      {{'\xC9', 9}, {u'\u2554', 0x09}},   // the banner's frame
      {{'\x1B', 15}, {u'\u2190', 0x0F}},  // escape is an arrow, not a control
      {{'\x0D', 4}, {u'\u266A', 0x04}},
      {{'\x07', 1}, {u'\u2022', 0x01}},
      {{'\0', 14}, {u' ', 0x0E}},
      {{'\xFF', 0}, {u'\u00A0', 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToConsoleCell(c.cell), c.expected) << int{static_cast<unsigned char>(c.cell.byte)};
  }
  // Rules out 0x00 to 0x1F and 0x7F to 0x9F, the Unicode control ranges; 0xA0 is allowed, since
  // byte 0xFF becomes it.
  for (int byte = 0; byte < 256; ++byte) {
    const ConsoleCell cell = ToConsoleCell({static_cast<char>(byte), 7});
    EXPECT_FALSE(cell.glyph < 0x20 || (cell.glyph >= 0x7F && cell.glyph < 0xA0)) << byte;
  }
}

TEST(ConsoleCellsTest, FirstShowPaintsTheWholeScreenInOneWrite) {
  TestConsole console;
  ConsoleCellView view(console);
  const ScreenImage image = AllBytesInAllColours();
  view.Show(image);
  // ASSERT, not EXPECT, because the next lines index the first write.
  ASSERT_EQ(console.writes.size(), 1u);
  EXPECT_EQ(console.writes[0].first_row, 1);
  EXPECT_EQ(console.writes[0].rows, kScreenRows);
  console.ExpectShows(image);
  // The console has no column 81: the cursor past the end of the row stays
  // in column 80.
  EXPECT_EQ(console.cursor_row, 25);
  EXPECT_EQ(console.cursor_column, 80);

  // A blank screen is painted too: the console may show anything before.
  TestConsole blank_console;
  // Attribute 0x4F has a background, which no converted cell has, so a cell left unpainted cannot
  // pass for a painted one.
  blank_console.shown.fill({u'#', 0x4F});
  ConsoleCellView blank_view(blank_console);
  // This image converts to the very cells the view's copy starts with; only the flag that nothing
  // was painted yet makes the view write it.
  blank_view.Show(ScreenImage{});
  EXPECT_EQ(blank_console.writes.size(), 1u);
  blank_console.ExpectShows(ScreenImage{});
}

TEST(ConsoleCellsTest, RepaintWritesTheBandOfChangedRowsOnly) {
  TestConsole console;
  ConsoleCellView view(console);
  ScreenImage image = AllBytesInAllColours();
  view.Show(image);

  view.Show(image);
  EXPECT_EQ(console.writes.size(), 1u) << "nothing changed";

  // The rows are changed out of order (7, 3, 5), and each new value differs from what the pattern
  // put there.
  image.At(7, 80).colour = 12;  // the colour alone is a change
  image.At(3, 1).byte = 'Z';
  image.At(5, 40).byte = 'Y';
  view.Show(image);
  ASSERT_EQ(console.writes.size(), 2u);
  EXPECT_EQ(console.writes[1].first_row, 3);
  // Rows 3 to 7 make 7 - 3 + 1 = 5; rows 4 and 6 are unchanged but lie inside the band.
  EXPECT_EQ(console.writes[1].rows, 5);
  console.ExpectShows(image);

  image.At(25, 1).byte = 'X';
  view.Show(image);
  ASSERT_EQ(console.writes.size(), 3u);
  // Rows 3 to 7 are not sent again, because the previous Show stored them in the view's copy.
  EXPECT_EQ(console.writes[2].first_row, 25);
  EXPECT_EQ(console.writes[2].rows, 1);
  console.ExpectShows(image);
}

TEST(ConsoleCellsTest, CursorMovesOnlyWhenTheScreenCursorMoved) {
  TestConsole console;
  ConsoleCellView view(console);
  ScreenImage image;
  image.cursor_row = 4;
  image.cursor_column = 10;
  view.Show(image);
  EXPECT_EQ(console.cursor_moves, 1);
  // A changed cell with the cursor at rest: the view must write the row and leave the cursor
  // alone.
  image.At(1, 1).byte = 'Q';
  view.Show(image);
  EXPECT_EQ(console.cursor_moves, 1);

  // The reverse case: only the cursor changes, so the writes stay at two, the first paint and the
  // Q.
  image.cursor_column = 11;
  view.Show(image);
  EXPECT_EQ(console.writes.size(), 2u);
  EXPECT_EQ(console.cursor_moves, 2);
  EXPECT_EQ(console.cursor_row, 4);
  EXPECT_EQ(console.cursor_column, 11);
}

// The run's own screens, scrolled and overwritten, through the console
// model: after every refresh the console shows exactly the model.
TEST(ConsoleCellsTest, ConsoleFollowsTheRunsScreens) {
  TestConsole output;
  ConsoleCellView view(output);
  console::Console console(&view);
  console::DrawTitleBanner(console);
  console.Refresh(true);
  output.ExpectShows(console.Screen());

  // The last text carries an escape byte; whatever the model makes of it, the output must match
  // the model cell for cell.
  console::ShowProgress(console, 2, "D:\\FILES\\AREA2\\", 345, 17, "A \x1b[2J BOARD");
  console.Refresh(true);
  output.ExpectShows(console.Screen());

  console.MoveCursor(20, 1);
  // Thirty lines from row 20 run past row 25, so the view has to follow a screen whose rows have
  // shifted.
  for (int line = 0; line < 30; ++line) console.WriteLine("LINE " + std::to_string(line));
  console.Refresh(true);
  output.ExpectShows(console.Screen());
  EXPECT_EQ(output.cursor_row, console.Screen().cursor_row);
}

TEST(ConsoleCellsTest, LowestVisibleRowCountsOnlyVisibleGlyphs) {
  TestConsole output;
  ConsoleCellView view(output);
  // Nothing is painted yet, so this 0 comes from the flag; the next one comes from scanning a
  // painted but blank screen.
  EXPECT_EQ(view.LowestVisibleRow(), 0);
  console::Console console(&view);
  console.Refresh(true);
  EXPECT_EQ(view.LowestVisibleRow(), 0);
  console::DrawTitleBanner(console);
  console.MoveCursor(20, 1);
  // The length 4 is given because the text holds a zero byte, at which a plain C string would end.
  console.WriteLine(std::string("  \0\xFF", 4));  // blank glyphs only
  console.Refresh(true);
  // Row 20 holds only glyphs that show as nothing, so the answer stays at the banner's lowest
  // visible row.
  EXPECT_EQ(view.LowestVisibleRow(), 12);
  // A single glyph in column 80 checks that the scan reaches the end of a row.
  console.MoveCursor(24, 80);
  console.WriteText("!");
  console.Refresh(true);
  EXPECT_EQ(view.LowestVisibleRow(), 24);
  console.ClearScreen();
  console.Refresh(true);
  // The answer falls back to 0: it describes what is on display now, not the lowest row ever
  // painted.
  EXPECT_EQ(view.LowestVisibleRow(), 0);
}

}  // namespace
}  // namespace morvelti::host
