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

// The first bytes of the image (section .text.start is placed first). Up to
// the 386 test only 8086 instructions run: on an 8086 the flags' top four
// bits cannot be cleared, on a 286 in real mode bits 12 to 14 cannot be set.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    pushfw
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je morvelti_not_386
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    testw $0x7000, %ax
    jz morvelti_not_386
    pushw %cx
    popfw
    cli
    movzwl %sp, %esp
    sti
    xorl %ebp, %ebp
    cld
    calll morvelti_start_cpp
morvelti_not_386:
    movw $morvelti_not_386_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
morvelti_not_386_text:
    .ascii "MORVELTI needs a 386 or later.\r\n$"
)");

namespace {

constexpr std::uint16_t kSegmentParagraphs = 0x1000;  // 64 KiB
constexpr char kNoMemory[] = "Out of memory\r\n";
constexpr char kOldDos[] = "MORVELTI needs DOS 3.3 or later.\r\n";
constexpr std::uint16_t kLowestDos = 0x031E;  // 3.30: major in the high byte

}  // namespace

extern "C" void morvelti_start_cpp() {
  for (char* p = __bss_start; p < __bss_end; ++p) *p = 0;
  morvelti::dos::Registers version;
  version.ax = 0x3000;
  morvelti::dos::CallDos(version);
  auto dos = static_cast<std::uint16_t>((version.ax & 0xFF) << 8 | version.ax >> 8);
  if (dos < kLowestDos) {
    morvelti::dos::WriteHandle(1, kOldDos, sizeof kOldDos - 1);
    morvelti::dos::EndProcess(morvelti::dos::kCannotRunStatus);
  }
  // DOS gives a .COM program all free memory, but the whole segment must be
  // there: the PSP holds the first paragraph past the program's memory.
  // Then the texts' memory beyond it.
  std::uint16_t segment = morvelti::dos::CodeSegment();
  std::uint16_t top = morvelti::dos::PeekWord(segment, 2);
  if (static_cast<std::uint16_t>(top - segment) < kSegmentParagraphs ||
      !morvelti::dos::AllocateTextMemory() || !morvelti::dos::InitialiseHeap()) {
    morvelti::dos::WriteHandle(1, kNoMemory, sizeof kNoMemory - 1);
    morvelti::dos::EndProcess(morvelti::dos::kCannotRunStatus);
  }
  for (InitFunction* f = __init_array_start; f < __init_array_end; ++f) (*f)();
  std::exit(main());
}
