#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/keyboard.h"
#include "host/pace_clock.h"
#include "host/posix_win32/drive_table.h"
#include "host/posix_win32/host_files.h"
#include "host/process.h"
#include "host/screen_view.h"
#include "host/terminal_control.h"

namespace morvelti::host {

// What the sysop's tools (--check, --preview, --help) take from the host:
// its files, drives and process, without its screen or keyboard.
class ToolServices {
 public:
  virtual ~ToolServices() = default;
  virtual HostFiles& files() = 0;
  virtual DriveTable drives() = 0;
  virtual Process& process() = 0;
  /// The host's words for the first write to standard output that failed;
  /// nullopt while every one went through.
  virtual std::optional<std::string> StandardOutputFailure() = 0;
};

// Everything a run takes from the host it runs on. Each host (POSIX,
// Windows) has its own implementation file of OpenHostServices.
class HostServices : public ToolServices {
 public:
  virtual Keyboard& keyboard() = 0;
  /// The screen the console is shown on; nullptr when there is none.
  virtual ScreenView* screen() = 0;
  /// The same screen's control; nullptr when there is none.
  virtual TerminalControl* terminal() = 0;
  /// What tells, without asking the keyboard, that it has nothing new to
  /// take; no count where a request is only seen by asking for it.
  virtual RequestWatch break_requests() { return {}; }
  /// The clock of the screen's repaints; nullptr: the steady clock.
  virtual PaceClock pace_clock() { return nullptr; }
};

// The services of this process's host. Destroying them gives back the
// screen and the keyboard as they were found.
std::unique_ptr<HostServices> OpenHostServices();

// Makes `directory` (a host path) the process's current directory. Returns
// nothing, or the host's words for why it could not.
std::optional<std::string> ChangeCurrentDirectory(const std::string& directory);

// The host directory that holds this program's own file; nullopt when the
// host cannot tell.
std::optional<std::string> ProgramDirectory();

// The tools' services of this process's host; the terminal and the keys
// are left as they are.
std::unique_ptr<ToolServices> OpenToolServices();

// The process's standard streams, with nothing opened or allocated: for
// the report of memory that ran out where no services could be had.
Process& StandardStreams();

// Gives the screen back at once, as at the end of the process, with
// nothing allocated: for a report written just before the process ends.
void GiveBackScreenNow();

}  // namespace morvelti::host
