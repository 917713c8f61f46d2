// MORVELTI.COM: the run on DOS itself.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "host/dos/files.h"
#include "host/dos/handlers.h"
#include "host/dos/keyboard.h"
#include "host/dos/process.h"
#include "host/dos/screen.h"
#include "run/run_sequence.h"

namespace {

using namespace morvelti;

// The run's objects live outside the 6 KiB stack: the console alone holds
// a 4000-byte screen image.
dos::TextScreen screen;
dos::NativeDosFiles files;
dos::DosProcess process;
dos::BiosKeyboard keyboard;
console::Console run_console(&screen);

#ifdef MORVELTI_DOS_SCREEN_DUMP
// The test build copies the text screen as it is at the end, character and
// attribute bytes, to SCREEN.BIN in the current directory.
void DumpScreen() {
  // From the heap, which the run no longer needs: a static copy would take
  // its room from the program's one segment for the whole run.
  constexpr std::size_t kWords = host::kScreenRows * host::kScreenColumns;
  std::unique_ptr<std::uint16_t[]> words(new std::uint16_t[kWords]);
  dos::TextScreen::ReadVideoMemory(words.get());
  host::FileHandle handle = -1;
  if (dos::calls::Create("SCREEN.BIN", 0, &handle) != 0) return;
  std::uint16_t written = 0;
  (void)dos::calls::Write(handle, reinterpret_cast<const char*>(words.get()),
                          static_cast<std::uint16_t>(kWords * sizeof(std::uint16_t)), &written);
  (void)dos::calls::Close(handle);
}
#endif

// Runs however the process ends: after main returns and after a stop.
void GiveBackTheMachine() {
#ifdef MORVELTI_DOS_SCREEN_DUMP
  DumpScreen();
#endif
  screen.Restore();
  dos::RestoreHandlers();
}

}  // namespace

int main() {
  dos::InstallHandlers();
  screen.Open();
  std::atexit(GiveBackTheMachine);
  RunHost host{files, process, run_console, keyboard, &screen};
  return StatusCode(RunMorvelti(host));
}
