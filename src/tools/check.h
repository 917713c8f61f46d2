#pragma once

// src/tools: the sysop's tools beside the run, --check and
// --preview, over the same seams and the same readers as the run.

#include <optional>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/drive_table.h"
#include "host/posix_win32/host_files.h"
#include "host/process.h"
#include "stop/exit_status.h"

namespace morvelti::tools {

// One line of --check's report, in the form compilers use:
// "WHERE: error: MESSAGE" or "WHERE: note: MESSAGE", WHERE being
// "MORVELTI.CFG:LINE" or a DOS path of the board. A finding (error) is
// something the run will do wrongly or not at all; a note says how things
// stand and never changes the exit status.
struct Finding {
  std::string where;
  std::string message;
  bool note = false;

  std::string Line() const;
};

// Reads MORVELTI.CFG with the run's own reader and tells, line by line,
// where the file does not say what it seems to: line ends, the number of
// values, lines that hold more than one value, colour codes, text after
// value 22, the BasePath's backslash and the title's bytes. When all 22
// values were read, `config` gets them.
std::vector<Finding> CheckConfiguration(host::DosFiles& files,
                                        std::optional<ConfigRecord>* config);

// Looks at the board as a run with this configuration would, with the
// run's own probes and counts: the drive, the area directories the scan
// finds (with the host path of one not found), those it cannot look into,
// the file areas counted in each, host names the count cannot see, header
// files and directories the run could not write, and area directories 7
// to 10. Changes nothing.
std::vector<Finding> CheckBoard(host::DosFiles& files, host::HostFiles& host_files,
                                const host::DriveTable& drives,
                                const ConfigRecord& config);

// --check: both of the above, one line each on standard output, then a
// count. Exit status 0 when nothing was found, 1 otherwise.
ExitStatus RunCheck(host::DosFiles& files, host::HostFiles& host_files,
             const host::DriveTable& drives, host::Process& process);

}  // namespace morvelti::tools
