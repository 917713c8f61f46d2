// MORVELTI.COM: the run on DOS itself.
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "host/dos/far_texts.h"
#include "host/dos/file_system.h"
#include "host/dos/handlers.h"
#include "host/dos/keyboard.h"
#include "host/dos/process.h"
#include "host/dos/runtime.h"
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
// The configuration's values, then the header file's bytes, in the memory
// the start-up was given beyond the program's segment (before the objects
// here were made).
dos::FarTexts config_texts(dos::TextMemorySegment(), dos::kConfigTextBytes);
dos::FarTexts header_texts(
    static_cast<std::uint16_t>(dos::TextMemorySegment() + dos::kConfigTextBytes / 16),
    dos::kHeaderTextBytes);

#ifdef MORVELTI_DOS_SCREEN_DUMP
// The test build copies the text screen as it is at the end, character and
// attribute bytes, to SCREEN.BIN in the current directory.
void DumpScreen() {
  // Written from the video memory itself: a stop can come when the heap is
  // nearly full, and a copy would take room the run may not have.
  constexpr auto kBytes =
      static_cast<std::uint16_t>(host::kScreenRows * host::kScreenColumns * 2);
  host::FileHandle handle = -1;
  if (dos::calls::Create("SCREEN.BIN", 0, &handle) != 0) return;
  std::uint16_t ax = 0x4000;
  (void)dos::CallDosOnFarBuffer(ax, static_cast<std::uint16_t>(handle), kBytes,
                                dos::TextScreen::VideoMemory());
  (void)dos::calls::Close(handle);

  // And the most the run held in its heap, and in its text memories, for
  // the memory figures: "heap N", "values N", "header N", a line each.
  char figures[64];
  std::uint16_t length = 0;
  auto put = [&figures, &length](const char* label, std::size_t n) {
    while (*label != 0) figures[length++] = *label++;
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) figures[length++] = digits[--count];
    figures[length++] = '\r';
    figures[length++] = '\n';
  };
  put("heap ", dos::HeapHighWater());
  put("values ", config_texts.Size());
  put("header ", header_texts.Size());
  if (dos::calls::Create("MEMORY.TXT", 0, &handle) != 0) return;
  std::uint16_t written = 0;
  (void)dos::calls::Write(handle, figures, length, &written);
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
  files.WriteFromFarTexts(&header_texts);
  dos::InstallHandlers();
  screen.Open();
  std::atexit(GiveBackTheMachine);
  RunHost host{files, process, run_console, keyboard, &screen, &config_texts, &header_texts};
  return RunMorvelti(host);
}
