// Start-up of the tiny-model program: DOS loads it at offset 0x100 with CS,
// DS, ES and SS on its segment and the stack at the segment's top. The code
// is 386 code for a 16-bit segment (g++ -m16), which uses 32-bit registers:
// their upper halves must be zero before any C++ runs.
#include <cstdint>
#include <cstdlib>

#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

extern "C" {
extern char __bss_start[];
extern char __bss_end[];
using InitFunction = void (*)();
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];
int main();
[[noreturn]] void morvelti_start_cpp();
}

// The first bytes of the image (section .text.start is placed first).
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cli
    movzwl %sp, %esp
    sti
    xorl %ebp, %ebp
    cld
    calll morvelti_start_cpp
)");

namespace {

constexpr std::uint16_t kSegmentParagraphs = 0x1000;  // 64 KiB
constexpr char kNoMemory[] = "Out of memory\r\n";

}  // namespace

extern "C" void morvelti_start_cpp() {
  for (char* p = __bss_start; p < __bss_end; ++p) *p = 0;
  // DOS gives a .COM program all free memory, but the whole segment must be
  // there: the PSP holds the first paragraph past the program's memory.
  std::uint16_t segment = morvelti::dos::CodeSegment();
  std::uint16_t top = morvelti::dos::PeekWord(segment, 2);
  if (static_cast<std::uint16_t>(top - segment) < kSegmentParagraphs ||
      !morvelti::dos::InitialiseHeap()) {
    morvelti::dos::WriteHandle(1, kNoMemory, sizeof kNoMemory - 1);
    morvelti::dos::EndProcess(morvelti::dos::kNoMemoryStatus);
  }
  for (InitFunction* f = __init_array_start; f < __init_array_end; ++f) (*f)();
  std::exit(main());
}
