#include "host/win32/console.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace morvelti::host {

namespace {

// Where Restore leaves the cursor: a row of the buffer (column 0), or, with
// kLeaveCursor, wherever the program's own text left it.
constexpr std::uint32_t kLeaveCursor = 0xFFFF'FFFFu;

constexpr DWORD kRunOutputModeOn = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
// The report is plain text; nothing in it is meant as an escape sequence.
constexpr DWORD kRunOutputModeOff = ENABLE_VIRTUAL_TERMINAL_PROCESSING;

// Everything needed to give the console back from any thread, at exit or
// from the unhandled-exception filter.
std::atomic<bool> g_taken_over{false};
HANDLE g_handle = INVALID_HANDLE_VALUE;
CONSOLE_CURSOR_INFO g_saved_cursor{};
WORD g_saved_attributes = 7;
DWORD g_saved_mode = 0;
bool g_mode_saved = false;
std::atomic<std::uint32_t> g_restore_place{kLeaveCursor};
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
bool g_filter_installed = false;
bool g_atexit_registered = false;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  RestoreConsoleNow();
  return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void MoveCursorToRowStart(HANDLE handle, std::uint32_t row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  if (row < static_cast<std::uint32_t>(info.dwSize.Y)) {
    SetConsoleCursorPosition(handle, COORD{0, static_cast<SHORT>(row)});
    return;
  }
  // Below the buffer's end: a new row at the bottom.
  SetConsoleCursorPosition(handle, COORD{0, static_cast<SHORT>(info.dwSize.Y - 1)});
  DWORD written = 0;
  WriteConsoleW(handle, L"\r\n", 2, &written, nullptr);
}

}  // namespace

void RestoreConsoleNow() {
  if (!g_taken_over.exchange(false)) return;
  const std::uint32_t place = g_restore_place.load();
  if (place != kLeaveCursor) MoveCursorToRowStart(g_handle, place);
  SetConsoleTextAttribute(g_handle, g_saved_attributes);
  if (g_mode_saved) SetConsoleMode(g_handle, g_saved_mode);
  SetConsoleCursorInfo(g_handle, &g_saved_cursor);
}

std::unique_ptr<Win32Console> Win32Console::Open() {
  HANDLE handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return TakeOver(handle);
}

std::unique_ptr<Win32Console> Win32Console::TakeOver(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  CONSOLE_CURSOR_INFO cursor;
  if (g_taken_over.load() || !GetConsoleScreenBufferInfo(output, &info) ||
      !GetConsoleCursorInfo(output, &cursor)) {
    CloseHandle(output);
    return nullptr;
  }
  // The screen goes where the person looks: the window's top left, unless
  // the buffer ends before the screen would.
  const COORD origin{
      static_cast<SHORT>(std::max(0, std::min<int>(info.srWindow.Left, info.dwSize.X - kScreenColumns))),
      static_cast<SHORT>(std::max(0, std::min<int>(info.srWindow.Top, info.dwSize.Y - kScreenRows)))};

  std::unique_ptr<Win32Console> console(new Win32Console(output, origin, info.dwSize));
  g_handle = output;
  g_saved_cursor = cursor;
  g_saved_attributes = info.wAttributes;
  g_mode_saved = GetConsoleMode(output, &g_saved_mode) != 0;
  g_restore_place.store(kLeaveCursor);
  g_taken_over.store(true);
  if (!g_atexit_registered) {
    g_atexit_registered = std::atexit([] { RestoreConsoleNow(); }) == 0;
  }
  g_previous_filter = SetUnhandledExceptionFilter(OnUnhandledException);
  g_filter_installed = true;

  if (g_mode_saved) SetConsoleMode(output, (g_saved_mode | kRunOutputModeOn) & ~kRunOutputModeOff);
  CONSOLE_CURSOR_INFO hidden = cursor;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(output, &hidden);
  return console;
}

Win32Console::~Win32Console() {
  Restore();
  CloseHandle(handle_);
}

void Win32Console::UpdateRestorePlace() {
  // The shell's prompt goes below everything the run painted.
  g_restore_place.store(static_cast<std::uint32_t>(output_.origin().Y + view_.LowestVisibleRow()));
}

void Win32Console::Show(const ScreenImage& image) {
  // Once the program's own text has the console, painting would move the
  // cursor away from where that text goes on.
  if (restored_ || handed_over_) return;
  view_.Show(image);
  UpdateRestorePlace();
}

void Win32Console::BeginOutputAt(int row, int column, int colour) {
  if (restored_) return;
  if (column > kScreenColumns) {
    column = 1;
    ++row;
  }
  SetConsoleCursorPosition(handle_, output_.CellAt(row, column));
  if (!output_.plain()) SetConsoleTextAttribute(handle_, static_cast<WORD>(colour & 0x0F));
  handed_over_ = true;
  g_restore_place.store(kLeaveCursor);
}

void Win32Console::TurnOffColours() { output_.SetPlainAttribute(g_saved_attributes); }

void Win32Console::Restore() {
  if (restored_) return;
  restored_ = true;
  RestoreConsoleNow();
  if (g_filter_installed) {
    SetUnhandledExceptionFilter(g_previous_filter);
    g_filter_installed = false;
  }
}

void Win32Console::CellOutput::WriteRows(int first_row, std::span<const ConsoleCell> cells) {
  chars_.resize(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    chars_[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].glyph);
    chars_[i].Attributes = plain_attribute_.value_or(cells[i].attribute);
  }
  const SHORT rows = static_cast<SHORT>(cells.size() / kScreenColumns);
  const SHORT top = static_cast<SHORT>(origin_.Y + first_row - 1);
  // The console clips the region to its buffer.
  SMALL_RECT region{origin_.X, top, static_cast<SHORT>(origin_.X + kScreenColumns - 1),
                    static_cast<SHORT>(top + rows - 1)};
  WriteConsoleOutputW(handle_, chars_.data(), COORD{static_cast<SHORT>(kScreenColumns), rows},
                      COORD{0, 0}, &region);
}

void Win32Console::CellOutput::MoveCursor(int row, int column) {
  SetConsoleCursorPosition(handle_, CellAt(row, column));
}

COORD Win32Console::CellOutput::CellAt(int row, int column) const {
  return COORD{static_cast<SHORT>(std::clamp(origin_.X + column - 1, 0, buffer_size_.X - 1)),
               static_cast<SHORT>(std::clamp(origin_.Y + row - 1, 0, buffer_size_.Y - 1))};
}

}  // namespace morvelti::host
