/*
 * Draws a framed title box in rows 1 to 12 and writes the progress texts over it, using only
 * cursor moves, colours and writes on a Console. DrawTitleBanner clears the screen, so it has to
 * run before the panel is shown. ShowProgress does not redraw the frame and finishes with
 * ShowIndex; ProgressPanel::Draw calls it and records what was drawn and whether the screen
 * scrolled meanwhile.
 */
#include "console/title_banner.h"

#include <string>

namespace morvelti::console {

namespace {

constexpr std::string_view kTitle = "MORVELTI - FILE AREA HEADERS FOR EZYCOM";
constexpr std::string_view kSubtitle = "One header display file for every file area";
constexpr std::string_view kRegisteredTo = "REGISTERED TO: ";
constexpr std::string_view kTotalFileAreas = "TOTAL FILE AREAS:";
constexpr std::string_view kIndexBlank = "    ";

// The frame, in code page 437 double lines, stands in columns 3 to 78.
constexpr std::string_view kFrameIndent = "  ";
constexpr char kTopLeft = '\xC9';
constexpr char kHorizontal = '\xCD';
constexpr char kTopRight = '\xBB';
constexpr char kVertical = '\xBA';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr std::size_t kInsideWidth = 74;

constexpr int kFrameColour = 10;
constexpr int kTitleColour = 14;
constexpr int kSubtitleColour = 3;

constexpr int kLabelColour = 2;
constexpr int kSystemTitleColour = 10;
constexpr int kPanelColour = 3;

std::string FrameRow(char left, char fill, char right) {
  std::string row(kFrameIndent);
  row += left;
  row.append(kInsideWidth, fill);
  row += right;
  return row;
}

std::string Centred(std::string_view text) {
  // The text may have at most 74 bytes, as the subtraction is unsigned. An odd blank goes to the
  // right: the 39 bytes of kTitle get 17 before and 18 after.
  const std::size_t before = (kInsideWidth - text.size()) / 2;
  std::string row(before, ' ');
  row += text;
  row.append(kInsideWidth - before - text.size(), ' ');
  return row;
}

void TitleRow(Console& console, int row, std::string_view text, int colour) {
  console.MoveCursor(row, 1);
  // The left edge takes the colour current on entry, so callers set kFrameColour first; it is set
  // again below for the right edge and the next row.
  console.WriteText(std::string(kFrameIndent) + kVertical);
  console.SetColour(colour);
  console.WriteText(Centred(text));
  console.SetColour(kFrameColour);
  console.WriteLine(std::string(1, kVertical));
}

}  // namespace

void DrawTitleBanner(Console& console) {
  console.ClearScreen();
  console.SetColour(kFrameColour);
  console.MoveCursor(1, 1);
  console.WriteLine(FrameRow(kTopLeft, kHorizontal, kTopRight));
  TitleRow(console, 2, kTitle, kTitleColour);
  TitleRow(console, 3, kSubtitle, kSubtitleColour);
  const std::string inside = FrameRow(kVertical, ' ', kVertical);
  for (int row = 4; row <= 11; ++row) {
    console.MoveCursor(row, 1);
    console.WriteLine(inside);
  }
  console.MoveCursor(12, 1);
  console.WriteLine(FrameRow(kBottomLeft, kHorizontal, kBottomRight));
}

namespace {

// The index line of the panel. Pass 1 writes each index over the last; the
// later passes blank the field first, so a short index leaves no digits of
// a longer one behind.
void ShowIndex(Console& console, int pass, std::int16_t index) {
  // From pass 2 on the body runs twice, because WriteLine leaves the cursor on the next row and
  // the label must be written again to bring it back to the field. After " 100 ", a bare " 9 "
  // would leave the last 0 standing in the fourth cell; the four blanks clear it.
  for (bool blank = pass >= 2;; blank = false) {
    console.SetColour(kPanelColour);
    console.MoveCursor(kIndexRow, 6);
    console.WriteText(kWorkingOnFileArea);
    console.SetColour(kNumberColour);
    if (!blank) break;
    console.WriteLine(kIndexBlank);
  }
  console.WriteNumberLine(index);
}

}  // namespace

void ShowProgress(Console& console, int pass, std::string_view area_path,
                  std::int16_t count, std::int16_t index,
                  const HeldText& system_title) {
  console.SetColour(kLabelColour);
  console.MoveCursor(5, 5);
  console.WriteText(kRegisteredTo);
  console.SetColour(kSystemTitleColour);
  // The title starts in column 20, so up to 61 bytes stay in row 5; a longer one begins in column
  // 1 of row 6 and runs across the frame.
  console.WriteHeldLine(system_title);

  console.SetColour(kPanelColour);
  console.MoveCursor(7, 6);
  console.WriteLine(area_path);

  console.SetColour(kPanelColour);
  console.MoveCursor(9, 6);
  console.WriteText(kTotalFileAreas);
  console.SetColour(kNumberColour);
  // The label has no blank at its end because the number item brings its own: 12 gives "TOTAL FILE
  // AREAS: 12 ".
  console.WriteNumberLine(count);

  ShowIndex(console, pass, index);
}

void ProgressPanel::Draw(Console& console, int pass, std::string_view area_path,
                         std::int16_t count, std::int16_t index,
                         const HeldText& system_title) {
  // A system title of more than 1440 bytes is enough to scroll: it starts in row 6, reaches row
  // 24, and its end of line moves the print area up.
  const unsigned long scrolls_before = console.scrolls();
  ShowProgress(console, pass, area_path, count, index, system_title);
  // A panel that moved the print area is not the same when drawn again.
  drawn_ = console.scrolls() == scrolls_before;
  pass_ = pass;
  area_path_ = area_path;
  count_ = count;
  // Only the address is kept, so the title must outlive any later use of this pointer.
  system_title_ = &system_title;
}

}  // namespace morvelti::console
