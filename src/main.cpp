#include <memory>

#include "console/console.h"
#include "host/ansi_terminal.h"
#include "host/dos_files.h"
#include "host/drive_table.h"
#include "host/posix_host_files.h"
#include "host/posix_keyboard.h"
#include "host/process.h"
#include "run/run_sequence.h"

namespace {

// Run control's view of the terminal.
class TerminalControlOf final : public morvelti::host::TerminalControl {
 public:
  explicit TerminalControlOf(morvelti::host::AnsiTerminal& terminal) : terminal_(terminal) {}
  void BeginOutputAt(int row, int column, int colour) override {
    terminal_.BeginOutputAt(row, column, colour);
  }
  void Restore() override { terminal_.Restore(); }

 private:
  morvelti::host::AnsiTerminal& terminal_;
};

}  // namespace

int main() {
  using namespace morvelti;
  host::PosixHostFiles host_files;
  host::DosFiles files(host_files, host::DriveTable::FromEnvironment());
  host::PosixProcess process;
  std::unique_ptr<host::AnsiTerminal> terminal = host::AnsiTerminal::Open();
  console::Console console(terminal.get());
  host::PosixKeyboard keyboard(terminal.get());
  std::unique_ptr<TerminalControlOf> control;
  if (terminal) control = std::make_unique<TerminalControlOf>(*terminal);
  RunHost run_host{files, process, console, keyboard, control.get()};
  int status = RunMorvelti(run_host);
  if (terminal) terminal->Restore();
  return status;
}
