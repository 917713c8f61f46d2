// The program's screen on a real terminal: tmux runs the built program in
// an 80x25 window, and the pane is read back with its colours.
#include <gtest/gtest.h>

#include "../support/run_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

namespace morvelti {
namespace {

using testing_support::ConfigText;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::WriteFile;

// Takes the glyph as a string because a box-drawing character is several bytes in UTF-8, which the
// fill constructor of std::string cannot repeat.
std::string Repeat(const std::string& glyph, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += glyph;
  return text;
}

// Pads to the 74 columns between the frame's sides. It counts bytes as columns, so the text must
// be ASCII and at most 74 long.
std::string Centred(const std::string& text) {
  // Rounding down puts an odd blank on the right: the 39-character banner title gets 17 before and
  // 18 after, so it starts at screen column 4 + 17 = 21.
  int before = (74 - static_cast<int>(text.size())) / 2;
  return std::string(static_cast<std::size_t>(before), ' ') + text +
         std::string(74 - text.size() - static_cast<std::size_t>(before), ' ');
}

// A frame row holding `inside` from column 4, filled with blanks to 74.
std::string FrameRow(const std::string& inside, int inside_width) {
  // The caller gives the width in columns, since size() would count bytes; a wrong width shifts
  // the right side of the frame.
  return "  ║" + inside + std::string(static_cast<std::size_t>(74 - inside_width), ' ') + "║";
}

// Joins the glyphs and drops the colours. A glyph may take several bytes, so a position in the
// result is not a screen column.
std::string RowText(const std::vector<testing_support::PaneCell>& row) {
  std::string text;
  for (const auto& cell : row) text += cell.glyph;
  return text;
}

// Two file areas, so the last panel shows AREA2 with both the total and the index at 2.
void MakeBoard(const TempDir& dir, const std::string& title) {
  WriteFile(dir / "board" / "MORVELTI.CFG", ConfigText("EZY\\", title));
  for (const char* file : {"AREA1/FLT1.BBS", "AREA1/FLT2.BBS", "AREA1/FLT3.BBS",
                           "AREA2/FLT1.BBS", "AREA2/FLT2.BBS"})
    WriteFile(dir / "board" / "EZY" / file, "");
}

class TerminalScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalScreen, ShowsTheBannerAndLastPanelInTheirColours) {
  TempDir dir;
  MakeBoard(dir, "THE TEST BOARD");
  TmuxSession tmux(dir / "board", MORVELTI_BINARY);
  ASSERT_TRUE(tmux.started());
  // The panel changes as the run goes on, so the cells are read only after the exit line appears.
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Text();

  const std::string kTitle = "MORVELTI - FILE AREA HEADERS FOR EZYCOM";
  const std::string kSubtitle = "One header display file for every file area";
  const std::string blank = FrameRow("", 0);
  const std::vector<std::string> expected = {
      "  ╔" + Repeat("═", 74) + "╗",
      "  ║" + Centred(kTitle) + "║",
      "  ║" + Centred(kSubtitle) + "║",
      blank,
      FrameRow(" REGISTERED TO: THE TEST BOARD", 30),
      blank,
      FrameRow("  EZY\\AREA2\\", 12),
      blank,
      FrameRow("  TOTAL FILE AREAS: 2 ", 22),
      FrameRow("  WORKING ON FILE AREA: 2  ", 27),
      blank,
      "  ╚" + Repeat("═", 74) + "╝",
      "EXIT=0",
  };
  auto cells = tmux.Cells();
  ASSERT_GE(cells.size(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) {
    std::string text = RowText(cells[row]);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the text.
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(text, expected[row]) << "row " << row + 1;
  }

  // Colours, by row and column (1-based).
  struct Colour {
    // Columns follow from the rows above: the text inside the frame starts at column 4, so the 16
    // characters of " REGISTERED TO: " put the system title at column 20.
    int row, column, colour;
    const char* what;
  } colours[] = {
      {1, 3, 10, "frame corner"},     {2, 3, 10, "frame side"},
      {2, 21, 14, "title"},           {3, 20, 3, "subtitle"},
      {5, 5, 2, "REGISTERED TO: "},  {5, 20, 10, "SystemTitle"},
      {7, 6, 3, "area path"},         {9, 6, 3, "TOTAL FILE AREAS:"},
      {9, 24, 14, "count"},           {10, 6, 3, "WORKING ON FILE AREA:"},
      {10, 28, 14, "index"},          {12, 78, 10, "frame corner"},
  };
  for (const Colour& c : colours) {
    ASSERT_LT(static_cast<std::size_t>(c.column - 1), cells[c.row - 1].size()) << c.what;
    EXPECT_EQ(cells[c.row - 1][c.column - 1].colour, c.colour) << c.what;
  }
}

TEST_F(TerminalScreen, ControlBytesOfTheTitleShowAsGlyphs) {
  TempDir dir;
  // The literal is split before BBS because a hex escape takes in every hex digit after it, and B
  // is one.
  MakeBoard(dir, "EVIL\x1B[2J\x1B]2;pwned\x07" "BBS");
  TmuxSession tmux(dir / "board", MORVELTI_BINARY);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Text();
  std::string text = tmux.Text();
  EXPECT_NE(text.find("REGISTERED TO: EVIL←[2J←]2;pwned•BBS"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("  ╔", 0), 0u) << "the screen was cleared by the title:\n" << text;
  // The second escape sequence in the title is the one that sets a terminal's window title, which
  // tmux keeps as the pane title.
  EXPECT_EQ(tmux.Tmux("display-message -p '#{pane_title}'").find("pwned"), std::string::npos);
}

// On a terminal smaller than the screen, the run says once, on standard
// error, that what lay beyond the terminal was not shown; on one of the
// screen's size it says nothing.
TEST_F(TerminalScreen, ATerminalSmallerThanTheScreenIsToldOnce) {
  struct Case {
    int columns, rows;
    std::string error;
  } cases[] = {
      {70, 20,
       "morvelti: the terminal is smaller than the 80x25 screen (70x20 at its smallest): what "
       "lay beyond it was not shown\n"},
      {80, 24,
       "morvelti: the terminal is smaller than the 80x25 screen (80x24 at its smallest): what "
       "lay beyond it was not shown\n"},
      {80, 25, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    TempDir dir;
    MakeBoard(dir, "THE TEST BOARD");
    TmuxSession tmux(dir / "board",
                     std::string(MORVELTI_BINARY) + " 2>'" + (dir / "err.txt").string() + "'",
                     c.columns, c.rows);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Text();
    EXPECT_EQ(testing_support::ReadFile(dir / "err.txt"), c.error);
  }
}

}  // namespace
}  // namespace morvelti
