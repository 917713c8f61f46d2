// MORVELTI.COM: the run on DOS itself.
#include "entry/dos_main.h"

#include <cstdint>

#include "console/console.h"
#include "headers/header_file_name.h"
#include "host/dos/far_texts.h"
#include "host/dos/files.h"
#include "host/dos/handlers.h"
#include "host/dos/keyboard.h"
#include "host/dos/process.h"
#include "host/dos/runtime.h"
#include "host/dos/screen.h"
#include "run/run_sequence.h"
#include "stop/stop.h"

namespace {

using namespace morvelti;

// The run's objects live outside the 6 KiB stack: the console alone holds
// a 4000-byte screen image.
dos::TextScreen screen;
dos::NativeDosFiles files(kHeaderFileExtension);
dos::DosProcess process;
dos::BiosKeyboard keyboard;
console::Console run_console(&screen);
// The configuration's values, then the header file's bytes, in the memory
// the start-up was given beyond the program's segment (before the objects
// here were made).
dos::FarTexts config_texts(dos::TextMemorySegment(), dos::kConfigTextBytes);
dos::FarTexts header_texts(
    static_cast<std::uint16_t>(dos::TextMemorySegment() + dos::kConfigTextBytes / 16),
    dos::kHeaderTextBytes);

// Runs however the process ends: after main returns, after a stop, and
// after a failure of the runtime itself.
void GiveBackTheMachine() {
  screen.Restore();
  dos::RestoreHandlers();
  dos_main::AfterGiveBack(config_texts, header_texts);
}

}  // namespace

// MORVELTI.COM adds nothing; a test build defines these again.
[[gnu::weak]] void morvelti::dos_main::BeforeRun() {}
[[gnu::weak]] void morvelti::dos_main::AfterGiveBack(const dos::FarTexts&, const dos::FarTexts&) {}

int main() {
  files.WriteFromFarTexts(&header_texts);
  dos::InstallHandlers();
  screen.Open();
  dos::SetGiveBack(GiveBackTheMachine);
  dos_main::BeforeRun();
  RunHost host{files, process, run_console, keyboard, &screen, &config_texts, &header_texts};
  // Few handles and a small heap: each header file goes in as it is done.
  host.finished_files_waiting = 1;
  return StatusCode(RunMorvelti(host));
}
