/*
 * Sends bytes unchanged to the process's standard streams and tells whether those streams are
 * consoles. Every call asks the system for the handle again, so a stream swapped by SetStdHandle
 * counts from the next call on. A write that fails is dropped without a word to the caller.
 */
#include "host/win32/process.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace morvelti::host {

namespace {

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(stream);
  // GetConsoleMode succeeds only on a console handle, so a pipe or a disk file gives false.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(DWORD stream, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    // Capped at 65536 so that any length fits a DWORD.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) {
      return;  // nowhere left to report to
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace

void Win32Process::WriteStandardOutput(std::string_view bytes) {
  WriteAll(STD_OUTPUT_HANDLE, bytes);
}

void Win32Process::WriteStandardError(std::string_view bytes) {
  WriteAll(STD_ERROR_HANDLE, bytes);
}

std::optional<std::string> Win32Process::EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool Win32Process::StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool Win32Process::StandardStreamsAreTerminals() {
  return IsConsole(STD_INPUT_HANDLE) && IsConsole(STD_OUTPUT_HANDLE);
}

}  // namespace morvelti::host
