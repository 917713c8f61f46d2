#pragma once

#include <windows.h>

#include <chrono>

#include "host/keyboard.h"
#include "host/win32/console_keys.h"

namespace morvelti::host {

// The keyboard of a Windows console. Ctrl+Break requests a break, and so do
// closing the console window, logging off and shutting down; Ctrl+C does
// nothing. The console's control handler only sets a flag and wakes a wait.
// The Pause key and Ctrl+Num Lock typed on the console request a pause.
// While the keyboard is open the console input delivers raw key events,
// with no echo, no line editing and no Ctrl+C or Pause handling of its own.
// One keyboard at a time.
class Win32Keyboard final : public Keyboard {
 public:
  /// Reads keys from the console input `input`, which it then owns; with
  /// INVALID_HANDLE_VALUE (no console) only break requests come.
  explicit Win32Keyboard(HANDLE input);
  /// Gives the input mode back and, when the console is closing, lets the
  /// process end.
  ~Win32Keyboard() override;
  Win32Keyboard(const Win32Keyboard&) = delete;
  Win32Keyboard& operator=(const Win32Keyboard&) = delete;

  /// The console input of the process (CONIN$) whatever standard input
  /// is; INVALID_HANDLE_VALUE when it has none.
  static HANDLE OpenConsoleInput();

  /// What to do when the console is closing and the run has not ended
  /// within the time the system grants; runs on the handler's thread.
  void SetBeforeForcedEnd(void (*action)());

  bool TakeBreakRequest() override;
  bool TakePauseRequest() override;
  Event WaitForKeyOrBreak() override;
  void DiscardKeys() override;
  void Pause(std::chrono::milliseconds time) override;

 private:
  void ReadInput();

  HANDLE input_;
  DWORD saved_mode_ = 0;
  bool mode_saved_ = false;
  ConsoleKeys keys_;
};

/// The console control handler the keyboard installs, as the system calls
/// it for `event` (CTRL_BREAK_EVENT and the others).
BOOL WINAPI HandleConsoleControl(DWORD event);

}  // namespace morvelti::host
