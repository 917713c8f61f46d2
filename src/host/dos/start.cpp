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
// Room below the stack's top for a report and its key prompt.
constexpr std::uint32_t kStopStack = 0x800;
constexpr char kOldDos[] = "MORVELTI needs DOS 3.3 or later.\r\n";
constexpr std::uint16_t kLowestDos = 0x031E;  // 3.30: major in the high byte

}  // namespace

extern "C" void morvelti_start_cpp() {
  // DOS gives a .COM program all free memory, but the whole segment must be
  // there: the PSP holds the first paragraph past the program's memory.
  // With less, DOS loaded the image but may not have memory for the data
  // beyond it and the stack: where even they do not fit, the report is
  // all there is, written from the stack before anything else is touched.
  std::uint16_t segment = morvelti::dos::CodeSegment();
  auto paragraphs = static_cast<std::uint16_t>(morvelti::dos::PeekWord(segment, 2) - segment);
  if (paragraphs < kSegmentParagraphs &&
      std::uint32_t{paragraphs} * 16 < reinterpret_cast<std::uintptr_t>(__bss_end) + kStopStack) {
    morvelti::dos::ReportRuntimeFailure(morvelti::dos::RuntimeFault::kOutOfMemory, __builtin_FILE(),
                                        __builtin_LINE(), /*key_prompt=*/false);
    morvelti::dos::Registers end;
    end.ax = 0x4C00 | morvelti::dos::kCannotRunStatus;
    morvelti::dos::CallDos(end);
  }
  for (char* p = __bss_start; p < __bss_end; ++p) *p = 0;
  morvelti::dos::Registers version;
  version.ax = 0x3000;
  morvelti::dos::CallDos(version);
  auto dos = static_cast<std::uint16_t>((version.ax & 0xFF) << 8 | version.ax >> 8);
  if (dos < kLowestDos) {
    morvelti::dos::WriteHandle(1, kOldDos, sizeof kOldDos - 1);
    morvelti::dos::EndProcess(morvelti::dos::kCannotRunStatus);
  }
  // Too little memory for the segment, the texts' memory beyond it or the
  // heap is a failure report like any other, key prompt and all.
  if (paragraphs < kSegmentParagraphs || !morvelti::dos::AllocateTextMemory() ||
      !morvelti::dos::InitialiseHeap())
    morvelti::dos::Fail(morvelti::dos::RuntimeFault::kOutOfMemory);
  for (InitFunction* f = __init_array_start; f < __init_array_end; ++f) (*f)();
  std::exit(main());
}
