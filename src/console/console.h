#pragma once

// src/console: the text console over a model of the 80x25 screen, the title
// banner and the progress panel.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/screen_view.h"
#include "stop/call_site.h"
#include "stop/held_text.h"
#include "stop/quiet_break_count.h"

namespace morvelti::console {

// The colour text screen the run writes on: the screen model with its six
// operations. The model is kept in memory; a view, when there is one, is
// painted from it in batches.
class Console {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The shortest time between two repaints that are not forced.
  static constexpr std::chrono::microseconds kRepaintInterval{33'333};

  /// `view` may be nullptr: the model is kept and nothing is shown.
  /// `clock` times the repaints; the steady clock when empty.
  explicit Console(host::ScreenView* view = nullptr, Clock clock = {});

  /// All 25 rows blank in the current colour; cursor to row 1, column 1.
  void ClearScreen();
  /// Colour (0 to 15) of the bytes written from now on.
  void SetColour(int colour);
  /// Cursor to row 1..25, column 1..80; any other position ends the run
  /// with "Illegal function call", reported at `site`.
  void MoveCursor(int row, int column, const CallSite& site = CallSite::Here()) {
    BeforeStep();
    if (row < 1 || row > host::kScreenRows || column < 1 || column > host::kScreenColumns)
      RefuseCursor(site);
    screen_.cursor_row = row;
    screen_.cursor_column = column;
    Changed();
  }
  /// Writes `text` as one item; the cursor stays after it.
  void WriteText(std::string_view text);
  /// WriteText, then an end of line.
  void WriteLine(std::string_view text);
  /// WriteLine of a held text, which is written piece by piece as one item.
  void WriteHeldLine(const HeldText& text);
  /// Writes " n " (or "-n " for a negative n) as one item, then an end of line.
  /// A number of 0 or more that fits its row above the print area's last
  /// is kept, and put in its cells when anything looks at the model or
  /// writes in it, or when a smaller number follows it there: a counter
  /// rewritten many times over costs no more than its last write.
  void WriteNumberLine(std::int16_t n) {
    BeforeStep();
    // A number of 0 or more whose item fits the rest of the row (seven
    // bytes at most) above the print area's last row is kept for its
    // cells, and its end of line made. A number kept elsewhere, or a larger
    // one (whose item may be longer), goes in first: this one would not
    // cover it. (The kept place is bytes, so that the cursor's row and
    // column are read one by one, as MoveCursor wrote them: one wider read
    // of both would wait for those writes to reach memory.)
    const int row = screen_.cursor_row;
    const int column = screen_.cursor_column;
    if (n >= 0 && row < kPrintAreaRows && column <= kPastEndOfRow - 7) {
      if (kept_number_.row != row || kept_number_.column != column || kept_number_.n > n)
        Settle();
      kept_number_ = KeptNumber{static_cast<std::uint8_t>(row),
                                static_cast<std::uint8_t>(column), colour_, n};
      screen_.cursor_column = 1;
      screen_.cursor_row = row + 1;
    } else {
      WriteNumberNow(n);
    }
    Changed();
  }
  /// Called at the start of each of the six operations above.
  void SetBeforeStep(std::function<void()> hook) { before_step_ = std::move(hook); }
  /// While `quiet` tells that the hook's poll would find nothing, the hook
  /// is not called.
  void SetQuietCount(const QuietBreakCount* quiet) { quiet_ = quiet; }

  /// Paints the view when the model changed and the last repaint is at least
  /// kRepaintInterval ago; with `force`, brings the view up to date at once.
  void Refresh(bool force);

  const host::ScreenImage& Screen() const {
    Settle();
    return screen_;
  }
  int Colour() const { return colour_; }
  /// How many operations have changed the model so far (all but SetColour),
  /// and how many times the print area has moved up: a writer that finds
  /// both as it left them knows the model is as it left it.
  unsigned long changes() const { return changes_; }
  unsigned long scrolls() const { return scrolls_; }

 private:
  // Rows 1 to 24 scroll; row 25 stays where it is.
  static constexpr int kPrintAreaRows = 24;
  static constexpr int kPastEndOfRow = host::kScreenColumns + 1;

  // The call site of a cursor position off the screen: the run ends there.
  [[noreturn]] static void RefuseCursor(const CallSite& site);
  // WriteNumberLine's item and end of line, written at once.
  void WriteNumberNow(std::int16_t n);
  // The look at the quiet count inline: a step mostly finds it quiet.
  void BeforeStep() {
    if (quiet_ != nullptr && quiet_->Quiet()) return;
    CallBeforeStep();
  }
  void CallBeforeStep();
  void WriteItem(std::string_view item);
  // An item of `size` bytes begins: one that does not fit the rest of a
  // row that is not empty begins on the next.
  void BeginItem(std::size_t size);
  void PutBytes(std::string_view bytes);
  void EndOfLine();
  // A change; the view is asked to catch up only where there is one.
  void Changed() {
    ++changes_;
    view_behind_ = true;
    if (view_ != nullptr) Refresh(false);
  }
  // Puts the kept number in its cells.
  void Settle() const;

  // A number that WriteNumberLine left for its cells: " n " from `column`
  // of `row`, in `colour`; row 0 when none is kept.
  struct KeptNumber {
    std::uint8_t row;
    std::uint8_t column;
    std::uint8_t colour;
    std::int16_t n;
  };
  mutable KeptNumber kept_number_{0, 0, 0, 0};
  mutable host::ScreenImage screen_;
  std::uint8_t colour_ = 7;
  std::function<void()> before_step_;
  const QuietBreakCount* quiet_ = nullptr;

  host::ScreenView* view_;
  Clock clock_;
  unsigned long changes_ = 0;
  unsigned long scrolls_ = 0;
  bool view_behind_ = false;
  bool painted_ = false;
  std::chrono::steady_clock::time_point last_paint_{};
};

}  // namespace morvelti::console
