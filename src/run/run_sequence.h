#pragma once

#include "config/config_record.h"
#include "headers/header_template.h"
#include "host/dos_files.h"
#include "host/process.h"

namespace morvelti {

// Exit statuses of a run.
enum ExitStatus : int {
  kExitNormal = 0,
  kExitErrorStop = 1,
  kExitNoFirstArea = 2,
  kExitBreak = 3,
};

// What a run is given by its host.
struct RunHost {
  host::DosFiles& files;
  host::Process& process;
};

// The run state, alive for one run.
struct RunState {
  ConfigRecord config;
  short area_count = 0;
  HeaderTemplate header;
};

// Runs the phases once, from the banner to the last area pass, and returns
// the exit status. A stop writes its report before this returns.
int RunMorvelti(RunHost& host);

}  // namespace morvelti
