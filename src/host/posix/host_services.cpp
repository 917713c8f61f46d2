/*
 * Bundles files, process, keyboard and terminal into one HostServices object that the caller of
 * OpenHostServices owns. One terminal is opened at construction and shared: the keyboard, the
 * screen view and the terminal control all use the same pointer, which may be null.
 */
#include "host/posix/ansi_terminal.h"
#include "host/host_services.h"
#include "host/posix/host_files.h"
#include "host/posix/keyboard.h"

namespace morvelti::host {

namespace {

class PosixHostServices final : public HostServices {
 public:
  PosixHostServices() : terminal_(AnsiTerminal::Open()), keyboard_(terminal_.get()) {}
  ~PosixHostServices() override {
    if (terminal_) terminal_->Restore();
  }

  HostFiles& files() override { return files_; }
  DriveTable drives() override { return DriveTable::FromEnvironment(); }
  Process& process() override { return process_; }
  Keyboard& keyboard() override { return keyboard_; }
  ScreenView* screen() override { return terminal_.get(); }
  TerminalControl* terminal() override { return terminal_.get(); }

 private:
  PosixHostFiles files_;
  PosixProcess process_;
  // Must stay declared before keyboard_: members are initialised in this order, and keyboard_ is
  // built from this pointer.
  std::unique_ptr<AnsiTerminal> terminal_;
  PosixKeyboard keyboard_;
};

}  // namespace

std::unique_ptr<HostServices> OpenHostServices() {
  return std::make_unique<PosixHostServices>();
}

}  // namespace morvelti::host
