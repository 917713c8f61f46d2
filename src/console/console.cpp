/*
 * Turns text and numbers into cells of an in-memory screen and paints that model to a view at a
 * limited rate. The text writers run the before-step hook, settle any kept number, place their
 * item through BeginItem and PutBytes, then call Changed, which counts the change and may repaint.
 * Settle has to come before cells are touched, or an older number would later land on top of newer
 * bytes. Scrolling happens in EndOfLine alone.
 */
#include "console/console.h"

#include <algorithm>
#include <string>

#include "stop/stop.h"

namespace morvelti::console {

namespace {

using host::kScreenColumns;
using host::kScreenRows;

// " n " or "-n " for n: at most seven bytes, made without the heap, at the
// end of `item`; the number of bytes.
std::size_t FormatNumberItem(std::int16_t n, char (&item)[8]) {
  // Digits come out lowest first, so the buffer is filled from its end: -32768 becomes "-32768 "
  // in the last seven bytes.
  std::size_t end = sizeof item;
  item[--end] = ' ';
  // Negated as an int, since 32768 does not fit an int16_t.
  int magnitude = n < 0 ? -static_cast<int>(n) : n;
  do {
    item[--end] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  item[--end] = n < 0 ? '-' : ' ';
  return sizeof item - end;
}

}  // namespace

Console::Console(host::ScreenView* view, Clock clock)
    : view_(view), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void Console::CallBeforeStep() {
  if (before_step_) before_step_();
}

void Console::ClearScreen() {
  BeforeStep();
  Settle();
  screen_.cells.fill(host::ScreenCell{' ', colour_});
  screen_.cursor_row = 1;
  screen_.cursor_column = 1;
  Changed();
}

void Console::SetColour(int colour) {
  BeforeStep();
  if (colour < 0 || colour > 15) StopWithError(kIllegalFunctionCall);
  colour_ = static_cast<std::uint8_t>(colour);
}

void Console::RefuseCursor(const CallSite& site) { StopWithError(kIllegalFunctionCall, site); }

void Console::WriteText(std::string_view text) {
  BeforeStep();
  Settle();
  WriteItem(text);
  Changed();
}

void Console::WriteLine(std::string_view text) {
  BeforeStep();
  Settle();
  WriteItem(text);
  EndOfLine();
  Changed();
}

// Runs neither the hook nor Changed: WriteNumberLine does both around this call.
void Console::WriteNumberNow(std::int16_t n) {
  Settle();
  char item[8];
  const std::size_t size = FormatNumberItem(n, item);
  WriteItem(std::string_view(item + sizeof item - size, size));
  EndOfLine();
}

void Console::Settle() const {
  if (kept_number_.row == 0) return;
  char item[8];
  const std::size_t size = FormatNumberItem(kept_number_.n, item);
  host::ScreenCell* cell = &screen_.At(kept_number_.row, kept_number_.column);
  // No check for the row's end is needed: a number is kept only up to column 74, from where the
  // longest, " 32767 ", ends in column 80.
  for (std::size_t i = 0; i < size; ++i)
    cell[i] = host::ScreenCell{item[sizeof item - size + i], kept_number_.colour};
  kept_number_.row = 0;
}

void Console::WriteHeldLine(const HeldText& text) {
  BeforeStep();
  Settle();
  BeginItem(text.size());
  text.ForEachPiece([this](std::string_view piece) { PutBytes(piece); });
  EndOfLine();
  Changed();
}

void Console::WriteItem(std::string_view item) {
  BeginItem(item.size());
  PutBytes(item);
}

void Console::BeginItem(std::size_t size) {
  // The cursor column is 1 to 81, so this is 0 to 80. From column 20, 61 bytes stay in the row and
  // 62 start on the next.
  const auto columns_left = static_cast<std::size_t>(kPastEndOfRow - screen_.cursor_column);
  if (size > columns_left && screen_.cursor_column != 1) EndOfLine();
}

void Console::PutBytes(std::string_view bytes) {
  // A row's stretch at a time: the cells of one row lie side by side. The
  // colour is read once, as the cells' bytes may alias it.
  const std::uint8_t colour = colour_;
  while (!bytes.empty()) {
    // Wraps only when another byte is waiting, so a text ending in column 80 followed by an end of
    // line moves down one row, not two.
    if (screen_.cursor_column == kPastEndOfRow) EndOfLine();
    const std::size_t room = static_cast<std::size_t>(kPastEndOfRow - screen_.cursor_column);
    const std::size_t part = bytes.size() < room ? bytes.size() : room;
    host::ScreenCell* cell = &screen_.At(screen_.cursor_row, screen_.cursor_column);
    for (std::size_t i = 0; i < part; ++i) cell[i] = host::ScreenCell{bytes[i], colour};
    screen_.cursor_column += static_cast<int>(part);
    bytes.remove_prefix(part);
  }
}

void Console::EndOfLine() {
  screen_.cursor_column = 1;
  if (screen_.cursor_row < kPrintAreaRows) {
    ++screen_.cursor_row;
    return;
  }
  // From row 24 or 25 the print area moves up one row; row 25 stays.
  auto row_start = [this](int row) {
    return screen_.cells.begin() + (row - 1) * kScreenColumns;
  };
  ++scrolls_;
  // The ranges overlap; a forward copy is right because the destination starts before the source.
  std::copy(row_start(2), row_start(kPrintAreaRows + 1), row_start(1));
  std::fill(row_start(kPrintAreaRows), row_start(kPrintAreaRows + 1),
            host::ScreenCell{' ', colour_});
  screen_.cursor_row = kPrintAreaRows;
}


void Console::Refresh(bool force) {
  if (view_ == nullptr) return;
  if (!force) {
    if (!view_behind_) return;
    const auto now = clock_();
    // Returning here leaves view_behind_ set, so a later call still paints the change.
    if (painted_ && now - last_paint_ < kRepaintInterval) return;
    last_paint_ = now;
  } else {
    last_paint_ = clock_();
  }
  painted_ = true;
  view_behind_ = false;
  Settle();
  view_->Show(screen_);
}

}  // namespace morvelti::console
