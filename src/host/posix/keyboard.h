#pragma once

#include <chrono>
#include <deque>

#include "host/posix/ansi_terminal.h"
#include "host/keyboard.h"

namespace morvelti::host {

// The keyboard of a POSIX host. Ctrl+C (SIGINT) requests a break, and
// SIGTERM and SIGHUP a break that a pause does not swallow
// (host/posix/break_signals.h). Ctrl+S typed on the terminal requests a
// pause. Keys are read from the terminal the run owns, if any.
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

 private:
  void ReadTypedKeys();

  AnsiTerminal* terminal_;
  std::deque<int> typed_;  // keys read from the terminal, still waiting
  std::chrono::steady_clock::time_point last_read_{};
};

}  // namespace morvelti::host
