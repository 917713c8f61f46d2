#include "host/win32/process.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace morvelti::host {

namespace {

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(stream);
  // GetConsoleMode succeeds only on a console handle, so a pipe or a disk file gives false.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The system's words for `error`, without the full stop and line end its
// messages end in.
std::string SystemMessage(DWORD error) {
  char text[256];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              error, 0, text, sizeof text, nullptr);
  std::string reason(text, size);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.' || reason.back() == ' '))
    reason.pop_back();
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

// Writes every byte; the system's words for why it could not, or nothing.
std::optional<std::string> WriteAll(DWORD stream, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (bytes.empty()) return std::nullopt;
    return std::string("the process has no such stream");
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr)) return SystemMessage(GetLastError());
    if (written == 0) return std::string("nothing was written");
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace

void Win32Process::WriteStandardOutput(std::string_view bytes) {
  std::optional<std::string> failure = WriteAll(STD_OUTPUT_HANDLE, bytes);
  if (failure && !output_failure_) output_failure_ = std::move(failure);
}

// A failure here has nowhere left to be told.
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
