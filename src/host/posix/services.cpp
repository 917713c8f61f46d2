#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix/break_signals.h"
#include "host/posix/files.h"
#include "host/posix/keyboard.h"
#include "host/posix/pace_clock.h"
#include "host/posix/process.h"
#include "host/posix/terminal.h"
#include "host/posix_win32/host_services.h"

namespace morvelti::host {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The screen is drawn on the controlling terminal when TERM names one that
// can show it: unset or "dumb" is as good as no terminal. NO_COLOR (set and
// not empty) keeps the screen but drops its colours.
std::unique_ptr<AnsiTerminal> OpenScreen() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return nullptr;
  std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::Open();
  if (terminal && IsSet("NO_COLOR")) terminal->TurnOffColours();
  return terminal;
}

class PosixToolServices final : public ToolServices {
 public:
  HostFiles& files() override { return files_; }
  DriveTable drives() override { return DriveTable::FromEnvironment(); }
  Process& process() override { return process_; }

 private:
  PosixHostFiles files_;
  PosixProcess process_;
};

class PosixHostServices final : public HostServices {
 public:
  PosixHostServices() : terminal_(OpenScreen()), keyboard_(terminal_.get()) {}
  ~PosixHostServices() override {
    if (terminal_) terminal_->Restore();
  }

  HostFiles& files() override { return files_; }
  DriveTable drives() override { return DriveTable::FromEnvironment(); }
  Process& process() override { return process_; }
  Keyboard& keyboard() override { return keyboard_; }
  ScreenView* screen() override { return terminal_.get(); }
  TerminalControl* terminal() override { return terminal_.get(); }
  RequestWatch break_requests() override { return keyboard_.Requests(); }
  PaceClock pace_clock() override { return &PaceNow; }

 private:
  PosixHostFiles files_;
  PosixProcess process_;
  std::unique_ptr<AnsiTerminal> terminal_;
  PosixKeyboard keyboard_;
};

}  // namespace

std::unique_ptr<HostServices> OpenHostServices() {
  // Before anything else: a signal from here to the end of the process is
  // a request, never the end of the process.
  InstallBreakSignals();
  return std::make_unique<PosixHostServices>();
}

std::optional<std::string> ChangeCurrentDirectory(const std::string& directory) {
  if (chdir(directory.c_str()) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

Process& StandardStreams() {
  static PosixProcess streams;
  return streams;
}

void GiveBackScreenNow() { RestoreTerminalFromSignal(); }

std::unique_ptr<ToolServices> OpenToolServices() {
  return std::make_unique<PosixToolServices>();
}

}  // namespace morvelti::host
