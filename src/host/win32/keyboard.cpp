#include "host/win32/keyboard.h"

#include <algorithm>
#include <atomic>

namespace morvelti::host {

namespace {

// Input modes turned off while the keyboard is open. Without processed
// input Ctrl+C is a plain key and the console does not stop its own output
// on the Pause key; Ctrl+Break stays a control event.
constexpr DWORD kModesOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                            ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                            ENABLE_VIRTUAL_TERMINAL_INPUT;

// The system ends the process five seconds after a close event; the run
// gets most of that to finish the file it writes and give the console back.
constexpr DWORD kCloseGraceMs = 4000;

std::atomic<bool> g_break_requested{false};
// Sticky: once the console is closing every poll and every wait finds a break.
std::atomic<bool> g_closing{false};
std::atomic<void (*)()> g_before_forced_end{nullptr};
// Created once and kept for the life of the process, so that a handler
// still running never waits on a closed handle.
HANDLE g_break_event = nullptr;  // auto-reset: wakes a wait for a key
HANDLE g_run_ended = nullptr;    // manual-reset: the keyboard is closed

}  // namespace

BOOL WINAPI HandleConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return TRUE;
    case CTRL_BREAK_EVENT:
      g_break_requested.store(true);
      SetEvent(g_break_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_closing.store(true);
      g_break_requested.store(true);
      SetEvent(g_break_event);
      // Returning lets the system end the process: first let the run stop.
      if (WaitForSingleObject(g_run_ended, kCloseGraceMs) != WAIT_OBJECT_0) {
        if (void (*action)() = g_before_forced_end.load()) action();
      }
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE Win32Keyboard::OpenConsoleInput() {
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

Win32Keyboard::Win32Keyboard(HANDLE input) : input_(input) {
  if (g_break_event == nullptr) g_break_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_run_ended == nullptr) g_run_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(g_break_event);
  ResetEvent(g_run_ended);
  g_break_requested.store(false);
  g_closing.store(false);
  g_before_forced_end.store(nullptr);
  SetConsoleCtrlHandler(HandleConsoleControl, TRUE);
  if (input_ != INVALID_HANDLE_VALUE) {
    mode_saved_ = GetConsoleMode(input_, &saved_mode_) != 0;
    if (mode_saved_) SetConsoleMode(input_, saved_mode_ & ~kModesOff);
    // A look at the input (nothing is taken) makes the console take the
    // keyboard now. Wine's console on a terminal only starts to read the
    // terminal, and turns the terminal's own echo off, once a program looks
    // at its input; until then the terminal echoes every key typed ("^C"
    // for Ctrl+C) at its cursor, after the last cell painted, and that
    // pushes the next row painted one row down.
    INPUT_RECORD record;
    DWORD peeked = 0;
    PeekConsoleInputW(input_, &record, 1, &peeked);
  }
}

Win32Keyboard::~Win32Keyboard() {
  SetConsoleCtrlHandler(HandleConsoleControl, FALSE);
  if (input_ != INVALID_HANDLE_VALUE) {
    if (mode_saved_) SetConsoleMode(input_, saved_mode_);
    CloseHandle(input_);
  }
  SetEvent(g_run_ended);
}

void Win32Keyboard::SetBeforeForcedEnd(void (*action)()) { g_before_forced_end.store(action); }

bool Win32Keyboard::TakeBreakRequest() {
  if (g_closing.load()) return true;
  return g_break_requested.exchange(false);
}

void Win32Keyboard::ReadInput() {
  if (input_ == INVALID_HANDLE_VALUE) return;
  INPUT_RECORD records[64];
  DWORD pending = 0;
  // Reading only what is pending never blocks; other events are dropped.
  while (GetNumberOfConsoleInputEvents(input_, &pending) && pending > 0) {
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, records, std::min<DWORD>(pending, 64), &read) || read == 0) return;
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      keys_.Add(key.bKeyDown != FALSE, key.wVirtualKeyCode, key.dwControlKeyState);
    }
  }
}

bool Win32Keyboard::TakePauseRequest() {
  ReadInput();
  return keys_.TakePause();
}

Keyboard::Event Win32Keyboard::WaitForKeyOrBreak() {
  for (;;) {
    if (TakeBreakRequest()) {
      keys_.EndPause();
      return Event::kBreak;
    }
    ReadInput();
    if (keys_.TakeKey()) return Event::kKey;
    // With no console no key can come, and nobody waits at one.
    if (input_ == INVALID_HANDLE_VALUE) return Event::kKey;
    const HANDLE handles[] = {g_break_event, input_};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_FAILED) {
      // The console input is gone: nothing more can be typed.
      keys_.EndPause();
      return Event::kKey;
    }
  }
}

void Win32Keyboard::DiscardKeys() {
  if (input_ != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input_);
  keys_.Clear();
}

void Win32Keyboard::Pause(std::chrono::milliseconds time) {
  Sleep(static_cast<DWORD>(time.count()));
}

}  // namespace morvelti::host
