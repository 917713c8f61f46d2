#include "host/win32/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/title_banner.h"
#include "host/posix_win32/cp437_glyphs.h"

namespace morvelti::host {
namespace {

// A screen buffer of the test's own console, not shown: the test reads back
// what the view wrote into it. Without a console (Wine with no terminal)
// the tests are skipped.
class Win32ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to test on";
  }
  void TearDown() override {
    console_.reset();  // closes the buffer it took over
  }

  // Takes the buffer over, sized `columns` x `rows`, with a cursor and an
  // attribute to be given back.
  // Takes the buffer over, sized `columns` x `rows` with its window at
  // `window_top`, with a cursor and an attribute to be given back.
  Win32Console* TakeOver(SHORT columns, SHORT rows, SHORT window_top = 0) {
    if (!Resize(columns, rows, window_top)) {
      ADD_FAILURE() << "the console cannot make a buffer of " << columns << "x" << rows;
      return nullptr;
    }
    SetConsoleTextAttribute(buffer_, kUserAttribute);
    const CONSOLE_CURSOR_INFO cursor{25, TRUE};
    SetConsoleCursorInfo(buffer_, &cursor);
    console_ = Win32Console::TakeOver(buffer_);
    if (!console_) ADD_FAILURE() << "the buffer was not taken over";
    return console_.get();
  }
  // A window larger than the new buffer would make the resize fail, so the
  // window shrinks first.
  bool Resize(SHORT columns, SHORT rows, SHORT window_top) {
    const SMALL_RECT tiny{0, 0, 0, 0};
    SetConsoleWindowInfo(buffer_, TRUE, &tiny);
    if (!SetConsoleScreenBufferSize(buffer_, COORD{columns, rows})) return false;
    const CONSOLE_SCREEN_BUFFER_INFO info = Info();
    const SHORT bottom = static_cast<SHORT>(
        std::min<int>(rows - 1, window_top + info.dwMaximumWindowSize.Y - 1));
    const SMALL_RECT window{0, window_top,
                            static_cast<SHORT>(std::min<int>(columns, info.dwMaximumWindowSize.X) - 1),
                            bottom};
    return SetConsoleWindowInfo(buffer_, TRUE, &window) != 0;
  }

  CHAR_INFO CellAt(SHORT x, SHORT y) {
    CHAR_INFO cell{};
    SMALL_RECT region{x, y, x, y};
    EXPECT_TRUE(ReadConsoleOutputW(buffer_, &cell, COORD{1, 1}, COORD{0, 0}, &region));
    return cell;
  }
  void ExpectShows(const ScreenImage& image, COORD origin, int rows) {
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const CHAR_INFO cell = CellAt(static_cast<SHORT>(origin.X + column - 1),
                                      static_cast<SHORT>(origin.Y + row - 1));
        const ScreenCell& expected = image.At(row, column);
        ASSERT_EQ(cell.Char.UnicodeChar, Cp437CodePoint(static_cast<unsigned char>(expected.byte)))
            << "glyph at " << row << "," << column;
        ASSERT_EQ(cell.Attributes, expected.colour) << "attribute at " << row << "," << column;
      }
    }
  }
  CONSOLE_SCREEN_BUFFER_INFO Info() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EXPECT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info));
    return info;
  }
  bool CursorVisible() {
    CONSOLE_CURSOR_INFO cursor{};
    EXPECT_TRUE(GetConsoleCursorInfo(buffer_, &cursor));
    return cursor.bVisible != FALSE;
  }

  static constexpr WORD kUserAttribute = 0x1E;  // yellow on blue
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<Win32Console> console_;
};

// Every byte in every colour, the escape and line-control bytes included.
ScreenImage AllBytesInAllColours() {
  ScreenImage image;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    image.cells[static_cast<std::size_t>(i)] = {static_cast<char>(i % 256),
                                                static_cast<std::uint8_t>(i / 256 % 16)};
  }
  return image;
}

// The buffer column of the banner's top left corner.
SHORT BannerCorner(const console::Console& model) {
  return static_cast<SHORT>(model.Screen().RowText(1).find('\xC9'));
}

TEST_F(Win32ConsoleTest, ShowsEveryByteAsItsGlyphInItsColourWithTheCursorHidden) {
  Win32Console* console = TakeOver(100, 40);
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(CursorVisible());
  ScreenImage image = AllBytesInAllColours();
  image.cursor_row = 7;
  image.cursor_column = 81;
  console->Show(image);
  ExpectShows(image, console->origin(), kScreenRows);
  const CONSOLE_SCREEN_BUFFER_INFO info = Info();
  EXPECT_EQ(info.dwCursorPosition.X, console->origin().X + 79);
  EXPECT_EQ(info.dwCursorPosition.Y, console->origin().Y + 6);
  EXPECT_EQ(info.wAttributes, kUserAttribute) << "painting leaves the text attribute alone";
}

TEST_F(Win32ConsoleTest, WithoutColoursEveryCellHasTheUsersAttribute) {
  Win32Console* console = TakeOver(80, 25);
  ASSERT_NE(console, nullptr);
  console->TurnOffColours();
  const ScreenImage image = AllBytesInAllColours();
  console->Show(image);
  for (SHORT row = 0; row < kScreenRows; ++row)
    for (SHORT column = 0; column < kScreenColumns; ++column)
      ASSERT_EQ(CellAt(column, row).Attributes, kUserAttribute) << row << "," << column;
  console->BeginOutputAt(13, 1, 10);
  EXPECT_EQ(Info().wAttributes, kUserAttribute);
}

TEST_F(Win32ConsoleTest, ScreenStandsAtTheTopLeftOfTheWindow) {
  Win32Console* console = TakeOver(80, 60, 10);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->origin().X, 0);
  EXPECT_EQ(console->origin().Y, 10);
  const ScreenImage image = AllBytesInAllColours();
  console->Show(image);
  ExpectShows(image, console->origin(), kScreenRows);
  EXPECT_EQ(CellAt(0, 9).Char.UnicodeChar, L' ') << "the row above the window is untouched";
}

TEST_F(Win32ConsoleTest, RepaintWritesOnlyTheRowsThatChanged) {
  Win32Console* console = TakeOver(80, 25);
  ASSERT_NE(console, nullptr);
  ScreenImage image = AllBytesInAllColours();
  console->Show(image);
  // Something else writes on row 12; a change on row 3 leaves it there.
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleOutputCharacterW(buffer_, L"OTHER", 5, COORD{0, 11}, &written));
  image.At(3, 5) = {'Z', 14};
  console->Show(image);
  EXPECT_EQ(CellAt(0, 11).Char.UnicodeChar, L'O');
  EXPECT_EQ(CellAt(4, 2).Char.UnicodeChar, L'Z');
  EXPECT_EQ(CellAt(4, 2).Attributes, 14);
}

TEST_F(Win32ConsoleTest, ShorterBufferShowsTheRowsThatFit) {
  Win32Console* console = TakeOver(80, 20);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->origin().Y, 0);
  console::Console model(console);
  console::DrawTitleBanner(model);
  model.MoveCursor(25, 1);
  model.WriteText("BOTTOM ROW");
  model.Refresh(true);
  ExpectShows(model.Screen(), console->origin(), 20);
}

TEST_F(Win32ConsoleTest, RestoreShowsTheCursorBelowWhatWasPaintedInTheUsersColours) {
  Win32Console* console = TakeOver(80, 50);
  ASSERT_NE(console, nullptr);
  console::Console model(console);
  console::DrawTitleBanner(model);
  model.Refresh(true);
  console->Restore();
  EXPECT_TRUE(CursorVisible());
  const CONSOLE_SCREEN_BUFFER_INFO info = Info();
  EXPECT_EQ(info.wAttributes, kUserAttribute);
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, 12) << "the row below the banner";

  // Only the first Restore acts, and nothing is painted after it.
  SetConsoleCursorPosition(buffer_, COORD{5, 30});
  console->Restore();
  const SHORT corner = BannerCorner(model);
  model.ClearScreen();
  model.Refresh(true);
  EXPECT_EQ(Info().dwCursorPosition.Y, 30);
  EXPECT_EQ(CellAt(corner, 0).Char.UnicodeChar, L'\u2554') << "the banner stays";
}

TEST_F(Win32ConsoleTest, ScreenToTheBottomOfTheBufferGetsANewRowOnRestore) {
  Win32Console* console = TakeOver(80, 25);
  ASSERT_NE(console, nullptr);
  console::Console model(console);
  model.MoveCursor(25, 1);
  model.WriteText("LAST");
  model.Refresh(true);
  console->Restore();
  const CONSOLE_SCREEN_BUFFER_INFO info = Info();
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, 24);
  EXPECT_EQ(CellAt(0, 23).Char.UnicodeChar, L'L') << "the buffer moved up one row";
}

TEST_F(Win32ConsoleTest, OutputBeginsAtTheScreenCursorInTheScreenColour) {
  Win32Console* console = TakeOver(80, 50);
  ASSERT_NE(console, nullptr);
  console::Console model(console);
  console::DrawTitleBanner(model);
  model.SetColour(12);
  model.MoveCursor(14, 80);
  model.WriteText("X");  // the cursor now stands past the end of row 14
  model.Refresh(true);
  console->BeginOutputAt(model.Screen().cursor_row, model.Screen().cursor_column, model.Colour());
  CONSOLE_SCREEN_BUFFER_INFO info = Info();
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, 14);
  EXPECT_EQ(info.wAttributes, 12);

  // The program's text moves the cursor on; the screen is no longer
  // painted, and Restore leaves the cursor where the text left it.
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleA(buffer_, "\r\nDisk full\r\n", 13, &written, nullptr));
  EXPECT_EQ(CellAt(0, 15).Char.UnicodeChar, L'D');
  EXPECT_EQ(CellAt(0, 15).Attributes, 12);
  const SHORT corner = BannerCorner(model);
  model.ClearScreen();
  model.Refresh(true);
  console->Restore();
  info = Info();
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, 16);
  EXPECT_EQ(info.wAttributes, kUserAttribute);
  EXPECT_EQ(CellAt(corner, 0).Char.UnicodeChar, L'\u2554') << "painted after the hand-over";
}

TEST_F(Win32ConsoleTest, OneConsoleAtATimeAndRestoreAtOnce) {
  ASSERT_NE(TakeOver(80, 25), nullptr);
  HANDLE second = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Win32Console::TakeOver(second), nullptr);

  // The way out for exit and a crash gives the cursor back at once.
  EXPECT_FALSE(CursorVisible());
  RestoreConsoleNow();
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(Info().wAttributes, kUserAttribute);
}

}  // namespace
}  // namespace morvelti::host
