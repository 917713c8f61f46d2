#include "console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/fake/screen.h"
#include "host/fake/text_memory.h"
#include "stop/stop.h"

namespace morvelti::console {
namespace {

struct Position {
  int row;
  int column;
  friend bool operator==(const Position&, const Position&) = default;
};

Position CursorOf(const Console& console) {
  return {console.Screen().cursor_row, console.Screen().cursor_column};
}

// Bytes that tell their place in a text apart: 'a', 'b', ... 'z', 'a', ...
std::string Numbered(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(ConsoleNumber, WritesSignDigitsAndOneBlankThenEndsTheLine) {
  struct Case {
    std::int16_t n;
    std::string text;
  };
  const Case cases[] = {{0, " 0 "}, {5, " 5 "}, {-3, "-3 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const Case& c : cases) {
    Console console;
    console.MoveCursor(4, 1);
    console.WriteText(std::string(10, 'x'));  // shows which cells the number wrote
    console.MoveCursor(4, 1);
    console.WriteNumberLine(c.n);
    EXPECT_EQ(console.Screen().RowText(4).substr(0, c.text.size() + 1), c.text + "x") << c.n;
    EXPECT_EQ(CursorOf(console), (Position{5, 1})) << c.n;
  }
}

// A number is kept for its cells until something looks at the model or
// writes in it: a console looked at after every step and one looked at
// only at the end are left alike, step by step in cursor moves, changes
// and polls, and in every cell at the end, whatever comes between two
// numbers (another number at the same place or elsewhere, a smaller one, a
// text over its cells, a cleared screen, a new colour), and where a number
// is written at once (a negative one, one that may not fit its row, one
// whose end of line moves the print area).
TEST(ConsoleNumberKept, ALookAnywhereChangesNothing) {
  struct Step {
    char what;  // 'n' number, 't' text, 'c' clear, 'k' colour
    int row = 1;
    int column = 1;
    std::int16_t n = 0;
  };
  const std::vector<std::vector<Step>> scripts = {
      {{'n', 10, 29, 1}, {'n', 10, 29, 2}, {'n', 10, 29, 9}, {'n', 10, 29, 10},
       {'n', 10, 29, 99}, {'n', 10, 29, 100}, {'n', 10, 29, 32767}},
      {{'n', 10, 29, 1000}, {'n', 10, 29, 5}, {'n', 10, 29, 6}},
      {{'n', 10, 29, 7}, {'k', 0, 0, 4}, {'n', 12, 3, 8}, {'n', 10, 29, 9}},
      {{'n', 10, 29, 123}, {'t', 10, 30}, {'n', 10, 29, 124}, {'t', 10, 28}},
      {{'n', 10, 29, 55}, {'c'}, {'n', 3, 3, 56}, {'c'}},
      {{'n', 10, 29, -32768}, {'n', 10, 29, -5}, {'n', 10, 29, 0}},
      {{'n', 24, 10, 5}, {'n', 25, 10, 6}, {'n', 10, 78, 12345}, {'n', 10, 78, 1}, {'n', 23, 1, 2}},
  };
  for (std::size_t s = 0; s < scripts.size(); ++s) {
    Console looked, kept;  // `looked` is looked at after every step
    int looked_polls = 0, kept_polls = 0;
    looked.SetBeforeStep([&] { ++looked_polls; });
    kept.SetBeforeStep([&] { ++kept_polls; });
    for (Console* console : {&looked, &kept}) {
      console->MoveCursor(10, 20);
      console->WriteText(std::string(30, 'x'));  // shows which cells a number wrote
    }
    for (std::size_t i = 0; i < scripts[s].size(); ++i) {
      const Step& step = scripts[s][i];
      for (Console* console : {&looked, &kept}) {
        switch (step.what) {
          case 'n':
            console->MoveCursor(step.row, step.column);
            console->WriteNumberLine(step.n);
            break;
          case 't':
            console->MoveCursor(step.row, step.column);
            console->WriteText("ab");
            break;
          case 'c': console->ClearScreen(); break;
          case 'k': console->SetColour(step.n); break;
        }
      }
      static_cast<void>(looked.Screen());
      SCOPED_TRACE("script " + std::to_string(s) + ", step " + std::to_string(i));
      EXPECT_EQ(kept_polls, looked_polls);
      EXPECT_EQ(kept.changes(), looked.changes());
      EXPECT_EQ(kept.scrolls(), looked.scrolls());
    }
    SCOPED_TRACE("script " + std::to_string(s));
    EXPECT_EQ(CursorOf(kept), CursorOf(looked));
    for (int row = 1; row <= host::kScreenRows; ++row) {
      EXPECT_EQ(kept.Screen().RowText(row), looked.Screen().RowText(row)) << "row " << row;
      for (int column = 1; column <= host::kScreenColumns; ++column)
        EXPECT_EQ(kept.Screen().At(row, column).colour, looked.Screen().At(row, column).colour)
            << "row " << row << ", column " << column;
    }
  }
}

// A view painted after a number was kept shows it.
TEST(ConsoleNumberKept, APaintShowsIt) {
  host::FakeScreenView view;
  Console console(&view);
  for (int n : {41, 42}) {
    console.MoveCursor(10, 29);
    console.WriteNumberLine(static_cast<std::int16_t>(n));
  }
  console.Refresh(true);
  EXPECT_EQ(view.last.RowText(10).substr(28, 4), " 42 ");
}

// Where the bytes of one WriteLine land, for items that fit, wrap or move
// to the next row first.
TEST(ConsoleWriteLine, PlacesItemsByTheItemRuleAndWraps) {
  struct Case {
    Position start;
    std::size_t length;
    Position first;  // cell of the first byte
    Position after;  // cursor after the end of line
  };
  const Case cases[] = {
      {{5, 20}, 61, {5, 20}, {6, 1}},   // exactly the columns left: stays in the row
      {{5, 20}, 62, {6, 1}, {7, 1}},    // one more: starts on the next row
      {{3, 1}, 85, {3, 1}, {5, 1}},     // from column 1 it wraps: 5 bytes in row 4
      {{1, 1}, 80, {1, 1}, {2, 1}},     // a full row, then one row down only
      {{1, 1}, 160, {1, 1}, {3, 1}},    // two full rows
      {{2, 80}, 1, {2, 80}, {3, 1}},
      {{2, 80}, 2, {3, 1}, {4, 1}},
      {{7, 40}, 0, {7, 40}, {8, 1}},    // nothing but the end of line
      {{8, 2}, 100, {9, 1}, {11, 1}},   // moved first, then wrapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start.row << "," << c.start.column
                                    << " length " << c.length);
    Console console;
    console.MoveCursor(c.start.row, c.start.column);
    const std::string text = Numbered(c.length);
    console.WriteLine(text);
    // Without a scroll the bytes follow one another row by row.
    int index = (c.first.row - 1) * host::kScreenColumns + c.first.column - 1;
    for (std::size_t i = 0; i < text.size(); ++i, ++index) {
      ASSERT_EQ(console.Screen().cells[static_cast<std::size_t>(index)].byte, text[i]) << "byte " << i;
    }
    if (index < static_cast<int>(console.Screen().cells.size())) {
      EXPECT_EQ(console.Screen().cells[static_cast<std::size_t>(index)].byte, ' ');
    }
    const int before_first = (c.first.row - 1) * host::kScreenColumns + c.first.column - 2;
    if (before_first >= 0) {
      EXPECT_EQ(console.Screen().cells[static_cast<std::size_t>(before_first)].byte, ' ');
    }
    EXPECT_EQ(CursorOf(console), c.after);
  }
}

// A text from a host's memory reaches the console in pieces of 256 bytes,
// but is one item: it wraps first when the whole does not fit the row, and
// then as the bytes run on, scrolling past row 24.
TEST(ConsoleWriteLine, AHeldTextIsOneItemWhateverItsPieces) {
  struct Case {
    int column;
    std::size_t length;
  };
  const Case cases[] = {{20, 60}, {40, 60}, {1, 300}, {75, 1000}, {30, 30000}};
  for (const Case& c : cases) {
    const std::string text = Numbered(c.length);
    host::FakeTextMemory memory(1 << 16);
    memory.Append(text.data(), text.size());
    const HeldText held(memory, 0, text.size());
    Console whole;
    Console pieces;
    for (Console* console : {&whole, &pieces}) {
      console->MoveCursor(12, 1);
      console->WriteText(std::string(static_cast<std::size_t>(c.column - 1), '-'));
    }
    whole.WriteLine(text);
    pieces.WriteHeldLine(held);
    EXPECT_EQ(pieces.Screen().cells, whole.Screen().cells) << c.column << " " << c.length;
    EXPECT_EQ(CursorOf(pieces), CursorOf(whole)) << c.column << " " << c.length;
  }
}

TEST(ConsoleWriteText, CursorStandsPastColumn80UntilTheNextByte) {
  Console console;
  console.MoveCursor(3, 75);
  console.WriteText("abcdef");
  EXPECT_EQ(CursorOf(console), (Position{3, 81}));
  console.WriteText("");
  EXPECT_EQ(CursorOf(console), (Position{3, 81}));
  console.WriteText("g");
  EXPECT_EQ(console.Screen().At(4, 1).byte, 'g');
  EXPECT_EQ(CursorOf(console), (Position{4, 2}));

  console.MoveCursor(5, 80);
  console.WriteText("z");
  console.WriteLine("");  // one row down from past the end, not two
  EXPECT_EQ(CursorOf(console), (Position{6, 1}));
}

TEST(ConsoleWriteText, EveryByteIsACellInTheCurrentColour) {
  Console console;
  console.SetColour(12);
  const std::string bytes("\x00\x07\x08\x09\x0A\x0D\x1A\x1B\x7F\xFF", 10);
  console.MoveCursor(2, 3);
  console.WriteText(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const host::ScreenCell& cell = console.Screen().At(2, 3 + static_cast<int>(i));
    EXPECT_EQ(cell.byte, bytes[i]) << i;
    EXPECT_EQ(cell.colour, 12) << i;
  }
  EXPECT_EQ(CursorOf(console), (Position{2, 13}));
}

// Fills rows 1 to 25 with "row N" so that a scroll shows where each went.
Console LabelledScreen() {
  Console console;
  for (int row = 1; row <= host::kScreenRows; ++row) {
    console.MoveCursor(row, 1);
    console.WriteText("row " + std::to_string(row));
  }
  return console;
}

std::string Label(const Console& console, int row) {
  const std::string text = console.Screen().RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ConsoleScroll, EndOfLineOnRow24Or25MovesRows1To24UpAndKeepsRow25) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    Console console = LabelledScreen();
    console.SetColour(4);
    console.MoveCursor(row, 1);
    console.WriteLine("");
    EXPECT_EQ(Label(console, 1), "row 2");
    EXPECT_EQ(Label(console, 23), "row 24");
    EXPECT_EQ(Label(console, 24), "");
    EXPECT_EQ(console.Screen().At(24, 1).colour, 4);  // blank in the current colour
    EXPECT_EQ(Label(console, 25), "row 25");
    EXPECT_EQ(CursorOf(console), (Position{24, 1}));
  }
}

TEST(ConsoleScroll, TextWrappingOutOfRow25ContinuesOnRow24) {
  Console console = LabelledScreen();
  console.MoveCursor(25, 1);
  console.WriteLine(std::string(80, 'x') + "12345");
  EXPECT_EQ(console.Screen().RowText(25), std::string(80, 'x'));
  // The wrap scrolled once, the end of line once more.
  EXPECT_EQ(Label(console, 1), "row 3");
  EXPECT_EQ(Label(console, 22), "row 24");
  EXPECT_EQ(Label(console, 23), "12345");
  EXPECT_EQ(Label(console, 24), "");
  EXPECT_EQ(CursorOf(console), (Position{24, 1}));
}

TEST(ConsoleClearScreen, BlanksAllRowsInTheCurrentColourAndHomesTheCursor) {
  Console console = LabelledScreen();
  console.SetColour(9);
  console.ClearScreen();
  for (const host::ScreenCell& cell : console.Screen().cells) {
    ASSERT_EQ(cell, (host::ScreenCell{' ', 9}));
  }
  EXPECT_EQ(CursorOf(console), (Position{1, 1}));
  EXPECT_EQ(console.Colour(), 9);
}

TEST(ConsoleMoveCursor, PositionOutOfRangeIsAnIllegalFunctionCall) {
  const Position bad[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 40}, {25, 32767}};
  for (const Position& p : bad) {
    Console console;
    if (std::optional<Stop> stop = StopOf([&] {
          console.MoveCursor(p.row, p.column);
          ADD_FAILURE() << p.row << "," << p.column << " accepted";
        })) {
      EXPECT_EQ(stop->code, kIllegalFunctionCall);
      EXPECT_EQ(CursorOf(console), (Position{1, 1}));
    }
  }
  Console console;
  console.MoveCursor(25, 80);
  EXPECT_EQ(CursorOf(console), (Position{25, 80}));
}

TEST(ConsoleSetColour, ColourOutOfRangeIsAnIllegalFunctionCall) {
  Console console;
  for (int colour : {-1, 16}) {
    if (std::optional<Stop> stop = StopOf([&] {
          console.SetColour(colour);
          ADD_FAILURE() << colour << " accepted";
        })) {
      EXPECT_EQ(stop->code, kIllegalFunctionCall);
    }
  }
  EXPECT_EQ(console.Colour(), 7);
}

TEST(ConsoleBeforeStep, RunsBeforeEachOperationEvenOneThatFails) {
  Console console;
  std::vector<Position> seen;
  console.SetBeforeStep([&] { seen.push_back(CursorOf(console)); });
  console.ClearScreen();
  console.SetColour(3);
  console.MoveCursor(4, 4);
  console.WriteText("ab");
  console.WriteLine("c");
  console.WriteNumberLine(1);
  EXPECT_TRUE(StopOf([&] { console.MoveCursor(0, 0); }));
  const std::vector<Position> expected = {{1, 1}, {1, 1}, {1, 1}, {4, 4}, {4, 6}, {5, 1}, {6, 1}};
  EXPECT_EQ(seen, expected);
}

// The repaints a view gets, timed by a clock the test moves.
class ConsoleRefreshTest : public testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
  host::FakeScreenView view;
  Console console{&view, [this] { return now; }};
};

TEST_F(ConsoleRefreshTest, PaintsAtOnceThenAtMostOncePerInterval) {
  console.WriteText("a");
  EXPECT_EQ(view.shows, 1);
  EXPECT_EQ(view.last.At(1, 1).byte, 'a');

  now += Console::kRepaintInterval / 2;
  console.WriteText("b");
  console.WriteText("c");
  EXPECT_EQ(view.shows, 1);

  now += Console::kRepaintInterval - Console::kRepaintInterval / 2;
  console.WriteText("d");
  EXPECT_EQ(view.shows, 2);
  EXPECT_EQ(view.last.RowText(1).substr(0, 4), "abcd");
}

TEST_F(ConsoleRefreshTest, UnforcedRefreshPaintsOnlyAChangeThatIsDue) {
  console.WriteText("a");
  now += Console::kRepaintInterval / 3;
  console.WriteText("b");
  console.Refresh(false);
  EXPECT_EQ(view.shows, 1);
  now += Console::kRepaintInterval;
  console.Refresh(false);
  EXPECT_EQ(view.shows, 2);
  EXPECT_EQ(view.last.At(1, 2).byte, 'b');
  now += Console::kRepaintInterval;
  console.Refresh(false);  // nothing changed
  console.SetColour(3);    // changes nothing on the screen
  EXPECT_EQ(view.shows, 2);
}

TEST_F(ConsoleRefreshTest, ForcedRefreshPaintsWithinTheInterval) {
  console.WriteText("a");
  console.MoveCursor(7, 9);
  EXPECT_EQ(view.shows, 1);
  console.Refresh(true);
  EXPECT_EQ(view.shows, 2);
  EXPECT_EQ(view.last.cursor_row, 7);
  EXPECT_EQ(view.last.cursor_column, 9);
}

}  // namespace
}  // namespace morvelti::console
