// HOLDMEM.COM: the DOS tests' way to leave a program little conventional
// memory. "HOLDMEM N" (N in hexadecimal) stays resident with all of the
// memory it was given but N paragraphs, which it gives back: the next
// program gets at most N paragraphs, less what DOS takes for its
// environment. It says how much it kept; it ends with 1, keeping nothing,
// when N is not a number or more than it has.
// It stands alone: no runtime, no heap, nothing but stack.
#include <cstdint>

asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cli
    movzwl %sp, %esp
    sti
    xorl %ebp, %ebp
    cld
    calll hold_main
    movb $0x4C, %ah
    int $0x21
)");

namespace {

void Say(const char* text) {
  std::uint16_t size = 0;
  while (text[size] != 0) ++size;
  std::uint16_t ax = 0x4000;
  asm volatile("int $0x21"
               : "+a"(ax)
               : "b"(std::uint16_t{1}), "c"(size),
                 "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(text)))
               : "memory", "cc");
}

// The word at offset `at` of the program's segment, its PSP.
std::uint16_t PspWord(std::uint16_t at) {
  std::uint16_t value;
  asm volatile("movw (%%bx), %0" : "=r"(value) : "b"(at) : "memory");
  return value;
}

std::uint8_t PspByte(std::uint16_t at) {
  std::uint8_t value;
  asm volatile("movb (%%bx), %0" : "=q"(value) : "b"(at) : "memory");
  return value;
}

}  // namespace

extern "C" std::uint8_t hold_main() {
  // The command tail: its length at 80h, its bytes from 81h.
  std::uint16_t leave = 0;
  bool digits = false;
  const std::uint8_t length = PspByte(0x80);
  for (std::uint16_t i = 0; i < length; ++i) {
    const std::uint8_t c = PspByte(static_cast<std::uint16_t>(0x81 + i));
    std::uint16_t digit = 16;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint16_t>(c - '0');
    if (c >= 'A' && c <= 'F') digit = static_cast<std::uint16_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') digit = static_cast<std::uint16_t>(c - 'a' + 10);
    if (digit == 16) continue;
    leave = static_cast<std::uint16_t>(leave * 16 + digit);
    digits = true;
  }
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  // The PSP's word at 2 is the first paragraph past the program's memory;
  // the block given back gets a paragraph of DOS's own in front of it.
  const auto size = static_cast<std::uint16_t>(PspWord(2) - segment);
  constexpr std::uint16_t kOwnParagraphs = 0x40;  // this program and its stack
  if (!digits || leave > size - kOwnParagraphs - 1) {
    Say("HOLDMEM: cannot leave that much\r\n");
    return 1;
  }
  Say("HOLDMEM: resident\r\n");
  const auto keep = static_cast<std::uint16_t>(size - leave - 1);
  std::uint16_t ax = 0x3100;
  asm volatile("int $0x21" : "+a"(ax) : "d"(keep) : "memory", "cc");
  return 1;  // not reached
}
