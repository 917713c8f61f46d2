// ENDTEST.COM: MORVELTI.COM that takes an ending on request, for the tests
// of each way the runtime ends a process. The first word of its command
// line names an ending, taken once the program holds the machine (its
// handlers and the screen), before the run: EXIT (_Exit), ABORT, PURE (a
// pure virtual call), HEAP (a block freed twice), MEMORY (the heap gone
// with no new handler, as when the ending itself allocates), ATEXIT (more
// atexit functions than the table holds), SPACE (the run's texts find the
// heap full). Any other word runs the run as it is.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include "entry/dos_main.h"
#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

extern "C" void __cxa_pure_virtual();

namespace {

using namespace morvelti;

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

}  // namespace

namespace morvelti::dos_main {

void BeforeRun() {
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

}  // namespace morvelti::dos_main
