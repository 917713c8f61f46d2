// MORVELTI.COM: the run on DOS itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "console/console.h"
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
// attribute bytes, to SCREEN.BIN in the current directory: a row at a
// time, from the stack, since the heap may be what failed.
void DumpScreen() {
  host::FileHandle handle = -1;
  if (dos::calls::Create("SCREEN.BIN", 0, &handle) != 0) return;
  std::uint16_t row[host::kScreenColumns];
  for (int r = 0; r < host::kScreenRows; ++r) {
    dos::CopyWordsIn(0xB800, static_cast<std::uint16_t>(r * host::kScreenColumns * 2), row,
                     host::kScreenColumns);
    std::uint16_t written = 0;
    (void)dos::calls::Write(handle, reinterpret_cast<const char*>(row), sizeof row, &written);
  }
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

// Runs however the process ends: after main returns, after a stop, and
// after a failure of the runtime itself.
void GiveBackTheMachine() {
  screen.Restore();
  dos::RestoreHandlers();
#ifdef MORVELTI_DOS_SCREEN_DUMP
  DumpScreen();
#endif
}

#ifdef MORVELTI_DOS_ENDING_TEST
extern "C" void __cxa_pure_virtual();

// The test build of the endings: the first word of its command line names
// an ending, taken once the program holds the machine (its handlers and
// the screen), before the run: EXIT (_Exit), ABORT, PURE (a pure virtual
// call), HEAP (a block freed twice), MEMORY (the heap gone with no new
// handler, as when the ending itself allocates), ATEXIT (more atexit
// functions than the table holds), SPACE (the run's texts find the heap
// full). Any other word runs the run as it is.
bool CommandIs(std::string_view word) {
  constexpr std::uint16_t kTailLength = 0x80;  // in the PSP
  std::uint16_t segment = dos::CodeSegment();
  std::uint8_t length = dos::PeekByte(segment, kTailLength);
  std::string_view::size_type at = 0;
  std::uint16_t offset = kTailLength + 1;
  while (length > 0 && dos::PeekByte(segment, offset) == ' ') ++offset, --length;
  for (; at < word.size(); ++at, ++offset, --length)
    if (length == 0 || dos::PeekByte(segment, offset) != static_cast<std::uint8_t>(word[at]))
      return false;
  return length == 0 || dos::PeekByte(segment, offset) == ' ' ||
         dos::PeekByte(segment, offset) == '\r';
}

char* volatile kept = nullptr;  // what the forced endings free and fill

void TakeForcedEnding() {
  if (CommandIs("EXIT")) _Exit(7);
  if (CommandIs("ABORT")) std::abort();
  if (CommandIs("PURE")) __cxa_pure_virtual();
  if (CommandIs("HEAP")) {
    kept = new char[16];
    delete[] kept;
    delete[] kept;
  }
  if (CommandIs("MEMORY")) {
    std::set_new_handler(nullptr);
    kept = new char[dos::HeapSize()];
  }
  if (CommandIs("ATEXIT")) {
    for (int i = 0; i <= dos::kAtExitCapacity; ++i) std::atexit(+[] {});
  }
  if (CommandIs("SPACE")) {
    // Small blocks until one more would not fit; kept for the whole run.
    while (dos::HeapSize() - dos::HeapInUse() > 64) kept = new char[32];
  }
}
#endif

}  // namespace

int main() {
  files.WriteFromFarTexts(&header_texts);
  dos::InstallHandlers();
  screen.Open();
  dos::SetGiveBack(GiveBackTheMachine);
#ifdef MORVELTI_DOS_ENDING_TEST
  TakeForcedEnding();
#endif
  RunHost host{files, process, run_console, keyboard, &screen, &config_texts, &header_texts};
  return StatusCode(RunMorvelti(host));
}
