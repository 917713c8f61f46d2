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
  void MoveCursor(int row, int column, const CallSite& site = CallSite::Here());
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
  void WriteNumberLine(std::int16_t n);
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
