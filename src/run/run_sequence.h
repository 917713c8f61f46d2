#pragma once

// src/run: the run itself, from the title banner to the last area pass,
// its ending, the board lock and the break poll. Only the entry points
// include this folder.

#include "config/config_record.h"
#include "console/console.h"
#include "headers/header_template.h"
#include "run/board_lock.h"
#include "host/dos_file_system.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/terminal_control.h"
#include "host/text_memory.h"
#include "stop/board_files.h"
#include "stop/exit_status.h"
#include "stop/quiet_break_count.h"

namespace morvelti {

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
  // A break poll of the host's own before every step, called with
  // `break_poll_state`; none: PollBreak with the keyboard and the console
  // above. (A plain function: MORVELTI.COM has little room for code.)
  void (*break_poll)(void* state) = nullptr;
  void* break_poll_state = nullptr;
  // Where the host's count of requests stood at the break poll's last look
  // that found nothing; the steps and the console look here before they
  // call the poll. None: every step calls it.
  const QuietBreakCount* quiet_count = nullptr;
  // How many finished header files may wait to be installed together
  // (BoardFiles).
  std::size_t finished_files_waiting = BoardFiles::kBatchSize;
  // How long a run waits for another run's lock of the board, and how it
  // tells of the wait; the run fills in where it tells.
  BoardWait board_wait = {};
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
ExitStatus RunMorvelti(RunHost& host);

}  // namespace morvelti
