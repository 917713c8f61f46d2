#include <windows.h>

#include <cstdlib>

#include "host/posix_win32/host_services.h"
#include "host/win32/console.h"
#include "host/win32/files.h"
#include "host/win32/keyboard.h"
#include "host/win32/process.h"

namespace morvelti::host {

namespace {

class Win32ToolServices final : public ToolServices {
 public:
  HostFiles& files() override { return files_; }
  DriveTable drives() override { return DriveTable::Native(); }
  Process& process() override { return process_; }
  std::optional<std::string> StandardOutputFailure() override { return process_.OutputFailure(); }

 private:
  Win32HostFiles files_;
  Win32Process process_;
};

// As on a PC, the screen and the keyboard are the console's whatever
// standard input and output are; without a console nothing is shown.
class Win32HostServices final : public HostServices {
 public:
  Win32HostServices()
      : console_(Win32Console::Open()), keyboard_(Win32Keyboard::OpenConsoleInput()) {
    keyboard_.SetBeforeForcedEnd(&RestoreConsoleNow);
    // NO_COLOR (set and not empty) keeps the screen but drops its colours.
    const char* no_colour = std::getenv("NO_COLOR");
    if (console_ && no_colour != nullptr && *no_colour != '\0') console_->TurnOffColours();
  }
  // The console is given back before the keyboard's closing lets a closing
  // console end the process.
  ~Win32HostServices() override {
    if (console_) console_->Restore();
  }

  HostFiles& files() override { return files_; }
  DriveTable drives() override { return DriveTable::Native(); }
  Process& process() override { return process_; }
  std::optional<std::string> StandardOutputFailure() override { return process_.OutputFailure(); }
  Keyboard& keyboard() override { return keyboard_; }
  ScreenView* screen() override { return console_.get(); }
  TerminalControl* terminal() override { return console_.get(); }

 private:
  Win32HostFiles files_;
  Win32Process process_;
  std::unique_ptr<Win32Console> console_;
  Win32Keyboard keyboard_;
};

}  // namespace

std::unique_ptr<HostServices> OpenHostServices() {
  return std::make_unique<Win32HostServices>();
}

std::optional<std::string> ChangeCurrentDirectory(const std::string& directory) {
  if (SetCurrentDirectoryA(directory.c_str())) return std::nullopt;
  char text[256];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              GetLastError(), 0, text, sizeof text, nullptr);
  std::string reason(text, size);
  // The system's messages end in a full stop and a line end.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.' || reason.back() == ' '))
    reason.pop_back();
  return reason;
}

std::optional<std::string> ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return std::nullopt;
  std::string file(path, length);
  const std::size_t slash = file.find_last_of("\\/");
  if (slash == std::string::npos) return std::nullopt;
  return file.substr(0, slash);
}

Process& StandardStreams() {
  static Win32Process streams;
  return streams;
}

void GiveBackScreenNow() { RestoreConsoleNow(); }

std::unique_ptr<ToolServices> OpenToolServices() {
  return std::make_unique<Win32ToolServices>();
}

}  // namespace morvelti::host
