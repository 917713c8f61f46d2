#include "console/title_banner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvelti::console {
namespace {

// Expected screens are drawn with stand-ins for the frame's code page 437
// bytes: { = } for the top row, [ = ] for the bottom row, | for the sides.
// Rows are padded with blanks to 80 columns. Colours are one hex digit per
// cell.
std::string FromPicture(std::string_view row) {
  std::string bytes;
  for (char c : row) {
    switch (c) {
      case '{': bytes += '\xC9'; break;
      case '}': bytes += '\xBB'; break;
      case '[': bytes += '\xC8'; break;
      case ']': bytes += '\xBC'; break;
      case '=': bytes += '\xCD'; break;
      case '|': bytes += '\xBA'; break;
      default: bytes += c;
    }
  }
  // A banner row is drawn 78 characters wide and gets two blanks here, and an empty string becomes
  // a whole blank row. A picture wider than the screen would be cut without notice.
  bytes.resize(host::kScreenColumns, ' ');
  return bytes;
}

std::string ColoursOfRow(const Console& console, int row) {
  std::string colours;
  for (int column = 1; column <= host::kScreenColumns; ++column) {
    // The colour is used as an index into 16 digits, so it has to lie in 0 to 15: colour 10 gives
    // A, colour 14 gives E.
    colours += "0123456789ABCDEF"[console.Screen().At(row, column).colour];
  }
  return colours;
}

// The parameters are references to arrays of exactly 25 strings, so a picture with a row too few
// or too many does not compile. That is why the pictures spell out their empty rows at the bottom.
void ExpectScreen(const Console& console, const char* const (&text)[25],
                  const char* const (&colours)[25]) {
  for (int row = 1; row <= host::kScreenRows; ++row) {
    // Screen rows count from 1 and the arrays from 0. EXPECT rather than ASSERT lets the loop go
    // on after a difference, so one run reports all the rows that are wrong.
    EXPECT_EQ(console.Screen().RowText(row), FromPicture(text[row - 1])) << "text of row " << row;
    EXPECT_EQ(ColoursOfRow(console, row), colours[row - 1]) << "colours of row " << row;
  }
}

const char* const kBannerText[] = {
    "  {==========================================================================}",
    "  |                 MORVELTI - FILE AREA HEADERS FOR EZYCOM                  |",
    "  |               One header display file for every file area                |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  |                                                                          |",
    "  [==========================================================================]",
    "", "", "", "", "", "", "", "", "", "", "", "", "",
};
// Columns 1 and 2 have colour 10 although they look empty, so the blanks left of the frame count
// as written. The frame ends at column 78, and columns 79 and 80 keep colour 7 like the rows below
// the box.
const char* const kBannerColours[] = {
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEA77",
    "AAA33333333333333333333333333333333333333333333333333333333333333333333333333A77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
};

TEST(BannerTest, DrawsTheFramedTitleOnACleanScreen) {
  Console console;
  // Row 20 lies outside the box, so this text can only disappear if the banner clears the screen
  // and does not merely draw over its own rows.
  console.MoveCursor(20, 5);
  console.WriteText("left over from before");
  DrawTitleBanner(console);
  ExpectScreen(console, kBannerText, kBannerColours);
  EXPECT_EQ(console.Screen().cursor_row, 13);
  EXPECT_EQ(console.Screen().cursor_column, 1);
  EXPECT_EQ(console.Colour(), 10);
}

// Each backslash is escaped, so the path row looks two characters longer here than the rows around
// it but has the same width on the screen.
const char* const kPanelText[] = {
    "  {==========================================================================}",
    "  |                 MORVELTI - FILE AREA HEADERS FOR EZYCOM                  |",
    "  |               One header display file for every file area                |",
    "  |                                                                          |",
    "  | REGISTERED TO: THE BOARD                                                 |",
    "  |                                                                          |",
    "  |  C:\\EZY\\                                                                 |",
    "  |                                                                          |",
    "  |  TOTAL FILE AREAS: 12                                                    |",
    "  |  WORKING ON FILE AREA: 3                                                 |",
    "  |                                                                          |",
    "  [==========================================================================]",
    "", "", "", "", "", "", "", "", "", "", "", "", "",
};
// The number colour covers a blank on both sides of the digits. In row 9 the label takes columns 6
// to 22 and the 12 has colour 14 in columns 23 to 26; in row 10 the label ends at column 26 and
// the 3 has columns 27 to 29.
const char* const kPanelColours[] = {
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEA77",
    "AAA33333333333333333333333333333333333333333333333333333333333333333333333333A77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAA222222222222222AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAA3333333AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAA33333333333333333EEEEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAA333333333333333333333EEEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA77",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
    "77777777777777777777777777777777777777777777777777777777777777777777777777777777",
};

TEST(ProgressTest, PanelFillsTheFrameInItsColours) {
  Console console;
  DrawTitleBanner(console);
  ShowProgress(console, 1, "C:\\EZY\\", 12, 3, "THE BOARD");
  ExpectScreen(console, kPanelText, kPanelColours);
  // The index line is written last and ends its row, which leaves the cursor at the start of row
  // 11 and the colour at that of the numbers.
  EXPECT_EQ(console.Screen().cursor_row, 11);
  EXPECT_EQ(console.Screen().cursor_column, 1);
  EXPECT_EQ(console.Colour(), 14);
}

// Columns 6 to 31 of a row: the label and the number field after it.
std::string Field(const Console& console, int row) {
  // The 21 characters of the index label leave five cells of this field, just enough for three
  // digits with a blank on each side.
  return console.Screen().RowText(row).substr(5, 26);
}

TEST(ProgressTest, AShorterCountIsWrittenOverALongerOne) {
  Console console;
  DrawTitleBanner(console);
  ShowProgress(console, 1, "C:\\EZY\\", 100, 1, "X");
  ShowProgress(console, 2, "C:\\EZY\\AREA2\\", 5, 1, "X");
  // The 100 stood in columns 24 to 26. The 5 replaces the 1 and its trailing blank replaces the
  // first 0, so the last 0 stays at column 26, still in the number colour.
  EXPECT_EQ(Field(console, 9), "TOTAL FILE AREAS: 5 0     ");
  EXPECT_EQ(console.Screen().At(9, 26).colour, 14);
}

TEST(ProgressTest, OnlyPassesAfterTheFirstBlankTheIndexFirst) {
  struct Case {
    int pass;
    std::string row10;
  };
  // Index 7 is written over 123. In pass 1 the 7 and its trailing blank cover the 1 and the 2 and
  // leave the 3; the later passes blank the field first, so nothing is left. Passes 2 and 6 are
  // the two ends of the range that blanks.
  const Case cases[] = {
      {1, "WORKING ON FILE AREA: 7 3 "},
      {2, "WORKING ON FILE AREA: 7   "},
      {6, "WORKING ON FILE AREA: 7   "},
  };
  for (const Case& c : cases) {
    // A new console for each case keeps the digits left by one pass from showing up in the next.
    Console console;
    DrawTitleBanner(console);
    ShowProgress(console, c.pass, "P", 200, 123, "X");
    ShowProgress(console, c.pass, "P", 200, 7, "X");
    EXPECT_EQ(Field(console, 10), c.row10) << "pass " << c.pass;
  }
}

// Texts too long for the frame are never cut: by the item rule they run
// over the frame's right edge, or start in column 1 of the next row.
TEST(ProgressTest, LongTitleAndPathRunOverTheFrame) {
  struct Case {
    std::size_t title_length;
    std::size_t path_length;
    int title_row, title_column;
    int path_row, path_column;
  };
  // The title starts at column 20, so 59 characters end on the frame's edge at column 78 and 61
  // end at column 80. One more would pass the end of the row, so the whole title moves to row 6.
  // The path starts at column 6, where 75 characters still fit and 76 move to row 8.
  const Case cases[] = {
      {59, 10, 5, 20, 7, 6},
      {61, 75, 5, 20, 7, 6},
      {62, 76, 6, 1, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "title " << c.title_length << " path " << c.path_length);
    Console console;
    DrawTitleBanner(console);
    const std::string title(c.title_length, 'T');
    const std::string path(c.path_length, 'P');
    ShowProgress(console, 1, path, 1, 1, title);
    const auto& screen = console.Screen();
    EXPECT_EQ(screen.RowText(c.title_row).substr(c.title_column - 1, title.size()), title);
    EXPECT_EQ(screen.RowText(c.path_row).substr(c.path_column - 1, path.size()), path);
    // The first cell is enough to show that a text keeps its colour when it moves to another row:
    // 10 for the title, 3 for the path.
    EXPECT_EQ(screen.At(c.title_row, c.title_column).colour, 10);
    EXPECT_EQ(screen.At(c.path_row, c.path_column).colour, 3);
  }
  // The title that moved to row 6 left row 5 as the frame drew it after the label.
  Console console;
  DrawTitleBanner(console);
  ShowProgress(console, 1, "P", 1, 1, std::string(62, 'T'));
  // Two blanks, the frame side, a blank and the label with its own blank make 19 characters; 58
  // blanks more put the right side at column 78.
  EXPECT_EQ(console.Screen().RowText(5), FromPicture("  | REGISTERED TO: " + std::string(58, ' ') + "|"));
  // The title fills columns 1 to 62 of row 6, over the left side of the frame. The 18 cells after
  // it are 15 blanks, the right side at column 78 and the two columns beyond the frame.
  EXPECT_EQ(console.Screen().RowText(6).substr(62), FromPicture(std::string(15, ' ') + "|").substr(0, 18));
}

// kSystemTitleRoom, which --check tells by, is the room the panel leaves:
// one character more covers the frame.
TEST(ProgressTest, TheSystemTitleRoomEndsAtTheFrame) {
  for (std::size_t length : {kSystemTitleRoom, kSystemTitleRoom + 1}) {
    SCOPED_TRACE(length);
    Console console;
    DrawTitleBanner(console);
    ShowProgress(console, 1, "P", 1, 1, std::string(length, 'T'));
    EXPECT_EQ(console.Screen().At(5, 78).byte, length > kSystemTitleRoom ? 'T' : '\xBA');
    EXPECT_EQ(console.Screen().At(5, 77).byte, 'T');
  }
}

// The panel shown file area after file area leaves the screen model as
// ShowProgress does after every call, cutting its work only where nothing
// else changed the screen.
TEST(ProgressPanelTest, LeavesTheScreenAsShowProgressDoes) {
  struct Call {
    int pass;
    std::string path;
    std::int16_t count;
    std::int16_t index;
  };
  // From column 1 of row 6, 240 characters fill rows 6 to 8 and the other 60 stand in row 9, so
  // the title runs through the rows of the path and the count.
  const std::string long_title(300, 'T');    // wraps down to row 9
  const std::string scrolling(1700, 'S');    // runs past row 24
  auto indexes = [](int pass, const std::string& path, std::int16_t count, int first,
                    int last) {
    std::vector<Call> calls;
    // The loop counts in int, and the braces of a Call would refuse the narrowing to its 16-bit
    // index without the cast.
    for (int i = first; i <= last; ++i)
      calls.push_back({pass, path, count, static_cast<std::int16_t>(i)});
    return calls;
  };
  struct Case {
    const char* what;
    std::string title;
    std::vector<Call> calls;
    bool write_between = false;  // another text over the panel after each call
  };
  // The index ranges pass the points where a number grows by a digit: 9 to 10 in several cases,
  // and 99 to 100 in the first, where pass 1 blanks nothing beforehand.
  std::vector<Case> cases = {
      {"pass 1 over 100", "THE BOARD", indexes(1, "C:\\EZY\\AREA1\\", 120, 1, 120)},
      {"pass 3", "THE BOARD", indexes(3, "C:\\EZY\\AREA3\\", 12, 1, 12)},
      {"a title that wraps", long_title, indexes(2, "AREA2\\", 11, 8, 11)},
      {"a title that scrolls", scrolling, indexes(1, "AREA1\\", 3, 1, 3)},
      {"writes between", "X", indexes(1, "AREA1\\", 12, 1, 12), true},
  };
  // Pass and path change together first, then the count changes while the pass and path stay.
  Case passes{"one pass after another", "X", indexes(1, "AREA1\\", 3, 1, 3)};
  for (const Call& call : indexes(2, "AREA2\\", 3, 1, 3)) passes.calls.push_back(call);
  for (const Call& call : indexes(2, "AREA2\\", 5, 2, 3)) passes.calls.push_back(call);
  // Index 1 after 3 fails Show's test for a later index, so the whole panel is drawn.
  passes.calls.push_back({2, "AREA2\\", 5, 1});  // an index that goes back
  cases.push_back(passes);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Console expected, shown;
    DrawTitleBanner(expected);
    DrawTitleBanner(shown);
    // A new panel for each case has drawn nothing yet, so its first Show draws everything. It
    // remembers the title by address, and the title lives only as long as this case.
    ProgressPanel panel;
    const HeldText title(c.title);  // the run's one title, as the panel knows it
    for (const Call& call : c.calls) {
      ShowProgress(expected, call.pass, call.path, call.count, call.index, title);
      panel.Show(shown, call.pass, call.path, call.count, call.index, title);
      // ASSERT ends the test at the first difference, since later calls write on the same screens
      // and would only repeat it.
      ASSERT_EQ(shown.Screen().cells, expected.Screen().cells) << "index " << call.index;
      ASSERT_EQ(shown.Screen().cursor_row, expected.Screen().cursor_row);
      ASSERT_EQ(shown.Screen().cursor_column, expected.Screen().cursor_column);
      ASSERT_EQ(shown.Colour(), expected.Colour());
      if (c.write_between) {
        // Both consoles get the same text, so a difference found after the next call comes from
        // the panel and not from this write. Row 7 is the path's row.
        for (Console* console : {&expected, &shown}) {
          console->MoveCursor(7, 1);
          console->WriteText("OVER THE PANEL");
        }
      }
    }
  }
}

// Where the panel stands as drawn, a later index writes its number field
// alone: fewer changes to the model than a whole panel.
TEST(ProgressPanelTest, ALaterIndexWritesOnlyItsField) {
  Console console;
  DrawTitleBanner(console);
  ProgressPanel panel;
  // One title object serves both calls, because Show compares the title's address and not its
  // text.
  const HeldText title("THE BOARD");
  unsigned long before = console.changes();
  panel.Show(console, 2, "AREA2\\", 200, 1, title);
  // The first Show of a new panel draws all of it, which gives the measure for the second.
  const unsigned long whole = console.changes() - before;
  before = console.changes();
  panel.Show(console, 2, "AREA2\\", 200, 2, title);
  EXPECT_LT(console.changes() - before, whole);
  EXPECT_EQ(Field(console, 10), "WORKING ON FILE AREA: 2   ");
}

}  // namespace
}  // namespace morvelti::console
