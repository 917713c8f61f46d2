/*
 * Opens the host services, builds the files and the console on them, and hands everything to
 * RunMorvelti, whose result becomes the exit status of the process.
 */
#include "console/console.h"
#include "host/dos_emulation/dos_files.h"
#include "host/host_services.h"
#include "run/run_sequence.h"

int main() {
  using namespace morvelti;
  std::unique_ptr<host::HostServices> services = host::OpenHostServices();
  host::DosFiles files(services->files(), services->drives());
  console::Console console(services->screen());
  RunHost run_host{files, services->process(), console, services->keyboard(),
                   services->terminal()};
  int status = RunMorvelti(run_host);
  services.reset();  // gives the terminal back before the process ends
  return status;
}
