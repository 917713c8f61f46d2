#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

#include "host/keyboard.h"
#include "host/posix/terminal.h"

namespace morvelti::host {

// The keyboard of a POSIX host. Ctrl+C (SIGINT) requests a break, and
// SIGTERM and SIGHUP a break that a pause does not swallow
// (host/posix/break_signals.h). Ctrl+S typed on the terminal requests a
// pause, which only a key typed after it ends; Ctrl+S again keeps the run
// paused. Keys are read from the terminal the run owns, if any. Where
// output was given up at a break (break_signals.h), nothing waits for a
// key: no prompt or pause was shown.
class PosixKeyboard final : public Keyboard {
 public:
  explicit PosixKeyboard(AnsiTerminal* terminal);
  PosixKeyboard(const PosixKeyboard&) = delete;
  PosixKeyboard& operator=(const PosixKeyboard&) = delete;

  bool TakeBreakRequest() override;
  bool TakePauseRequest() override;
  Event WaitForKeyOrBreak() override;
  void DiscardKeys() override;
  void Pause(std::chrono::milliseconds time) override;
  /// What tells that TakeBreakRequest and TakePauseRequest have nothing
  /// new to take: the count of the break signals, which move it on, and
  /// with a terminal, where a pause key is seen only by reading it,
  /// whether the next read is still ahead: nothing new is read before it.
  RequestWatch Requests() const;

 private:
  void ReadTypedKeys();
  /// Takes a key already read that ends the wait: while paused the first
  /// typed after the pause key, else the first waiting.
  bool TakeTypedKey();
  Event WaitForEvent();
  // RequestWatch::look_ahead.
  static bool ReadAhead(const void* keyboard);

  AnsiTerminal* terminal_;
  std::deque<int> typed_;  // keys read from the terminal, still waiting
  bool paused_ = false;
  std::size_t keys_before_pause_ = 0;  // keys in typed_ that do not end the pause
  std::chrono::steady_clock::time_point next_read_{};  // on PaceNow's time line
};

}  // namespace morvelti::host
