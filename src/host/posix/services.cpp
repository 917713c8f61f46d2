#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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
  std::optional<std::string> StandardOutputFailure() override { return process_.OutputFailure(); }

 private:
  PosixHostFiles files_;
  PosixProcess process_;
};

class PosixHostServices final : public HostServices {
 public:
  PosixHostServices() : terminal_(OpenScreen()), keyboard_(terminal_.get()) {}
  // A terminal smaller than the screen did not show what lay beyond it:
  // that is said once, below what the run left there.
  ~PosixHostServices() override {
    if (!terminal_) return;
    terminal_->Restore();
    const TerminalSize smallest = terminal_->SmallestSize();
    if (smallest.rows > 0 && (smallest.rows < kScreenRows || smallest.columns < kScreenColumns)) {
      process_.WriteStandardError(
          "morvelti: the terminal is smaller than the " + std::to_string(kScreenColumns) + "x" +
          std::to_string(kScreenRows) + " screen (" + std::to_string(smallest.columns) + "x" +
          std::to_string(smallest.rows) + " at its smallest): what lay beyond it was not shown\n");
    }
  }

  HostFiles& files() override { return files_; }
  DriveTable drives() override { return DriveTable::FromEnvironment(); }
  Process& process() override { return process_; }
  std::optional<std::string> StandardOutputFailure() override { return process_.OutputFailure(); }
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

std::optional<std::string> ProgramDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
  std::string file(path, static_cast<std::size_t>(length));
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : file.substr(0, slash);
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
