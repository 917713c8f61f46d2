#pragma once

#include "config/config_record.h"
#include "console/console.h"
#include "headers/header_template.h"
#include "host/dos_file_system.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/terminal_control.h"
#include "host/text_memory.h"

namespace morvelti {

// Exit statuses of a run.
enum ExitStatus : int {
  kExitNormal = 0,
  kExitErrorStop = 1,
  kExitNoFirstArea = 2,
  kExitBreak = 3,
  kExitLookupFailed = 4,  // ended normally, but an area directory could not be
                          // probed or searched
};

// What a run is given by its host.
struct RunHost {
  host::DosFileSystem& files;
  host::Process& process;
  console::Console& console;
  host::Keyboard& keyboard;
  host::TerminalControl* terminal = nullptr;  // none: the screen is not shown
  // The host's own memory for the configuration's values and for the
  // header file's bytes; none: they are texts of their own.
  host::TextMemory* config_texts = nullptr;
  host::TextMemory* header_texts = nullptr;
};

// The run state, alive for one run.
struct RunState {
  ConfigRecord config;
  short area_count = 0;
  HeaderTemplate header;
};

// Runs the phases once, from the banner to the last area pass, and returns
// the exit status. A stop writes its report and carries out the common
// ending (closing files, the key prompt) before this returns. Failures that
// did not stop the run are told last, one line each on standard error,
// after the terminal is given back.
int RunMorvelti(RunHost& host);

}  // namespace morvelti
