// morvelti-screen FILE: runs the program in the current directory as the
// POSIX program does (same files, standard output and exit status), and
// writes the screen model at the end of the run to FILE: the 2000 cells,
// row by row, each as its code page 437 byte and its colour byte, the
// layout of the text screen's video memory. The DOS program's test build
// dumps its video memory the same way, so the two can be compared.
#include <cstdio>
#include <memory>

#include "console/console.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/host_services.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  using namespace morvelti;
  if (argc != 2) {
    std::fprintf(stderr, "usage: morvelti-screen FILE\n");
    return 64;
  }
  std::unique_ptr<host::HostServices> services = host::OpenHostServices();
  host::DosFiles files(services->files(), services->drives());
  console::Console console(nullptr);
  RunHost run_host{files, services->process(), console, services->keyboard(), nullptr};
  int status = StatusCode(RunMorvelti(run_host));
  services.reset();

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 65;
  for (const host::ScreenCell& cell : console.Screen().cells) {
    std::fputc(static_cast<unsigned char>(cell.byte), out);
    std::fputc(cell.colour, out);
  }
  return std::fclose(out) == 0 ? status : 65;
}
