#include "host/dos_files.h"
#include "host/drive_table.h"
#include "host/posix_host_files.h"
#include "host/process.h"
#include "run/run_sequence.h"

int main() {
  morvelti::host::PosixHostFiles host_files;
  morvelti::host::DosFiles files(host_files,
                                 morvelti::host::DriveTable::FromEnvironment());
  morvelti::host::PosixProcess process;
  morvelti::RunHost host{files, process};
  return morvelti::RunMorvelti(host);
}
