// PROBE.COM: the FreeDOS tests' helper inside the machine. The letter on
// its command line says what it does:
//   PROBE V  writes the interrupt vectors 09h, 15h, 1Bh, 23h and 24h to
//            standard output as "09=SSSS:OOOO 15=SSSS:OOOO ... 24=SSSS:OOOO";
//   PROBE H  empties the keyboard buffer, writes "HOLD" to AUX (COM1) and
//            waits for F12, so the host can read the text screen while
//            nothing in the machine changes it;
//   PROBE M WORD  the same with "MARK WORD": the host takes its figures
//            (time, disk operations) at that point of a batch file;
//   PROBE B  the second program after a run: fills its own segment, where
//            the run's code stood, with HLT, so that a vector left pointing
//            into that code stops the machine; ignores Ctrl+C (INT 23h, which
//            DOS puts back at its end); says READY on standard output, waits
//            for Ctrl+Break (the BIOS's break flag), empties the keyboard
//            buffer of the key Ctrl+Break puts there, takes DOS's
//            Ctrl+C state (INT 21h AH=0Bh), which calls INT 23h, and says
//            BREAK-OK;
//   PROBE P  flushes DOS's disk buffers and powers the machine off through
//            the APM BIOS; when that fails it says so and ends with 1.
// It stands alone: no runtime, no heap, nothing but stack.
#include <cstdint>

// The end of the image and its data; PROBE B fills from here.
extern "C" char __bss_end[];

asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cli
    movzwl %sp, %esp
    sti
    xorl %ebp, %ebp
    cld
    calll probe_main
    movb $0x4C, %ah
    int $0x21
ignore_break:
    iretw
    .globl ignore_break
)");

extern "C" void ignore_break();

namespace {

void Write(std::uint16_t handle, const char* text, std::uint16_t size) {
  std::uint16_t ax = 0x4000;
  asm volatile("int $0x21"
               : "+a"(ax)
               : "b"(handle), "c"(size), "d"(static_cast<std::uint16_t>(
                                             reinterpret_cast<std::uintptr_t>(text)))
               : "memory", "cc");
}

std::uint16_t Length(const char* text) {
  std::uint16_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void Say(std::uint16_t handle, const char* text) { Write(handle, text, Length(text)); }

// A word of the interrupt vector table at 0000:offset.
std::uint16_t VectorWord(std::uint16_t offset) {
  std::uint16_t value;
  asm volatile(
      "pushw %%ds\n\t"
      "xorw %%ax, %%ax\n\t"
      "movw %%ax, %%ds\n\t"
      "movw (%%bx), %%ax\n\t"
      "popw %%ds"
      : "=&a"(value)
      : "b"(offset)
      : "memory");
  return value;
}

// A byte of the PSP, which starts the program's own segment (DS).
std::uint8_t PspByte(std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movb (%%bx), %0" : "=q"(value) : "b"(offset) : "memory");
  return value;
}

char* PutHex(char* out, std::uint16_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    const unsigned digit = (value >> shift) & 0xF;
    *out++ = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  return out;
}

int WriteVectors() {
  static constexpr std::uint8_t kVectors[] = {0x09, 0x15, 0x1B, 0x23, 0x24};
  char line[64];
  char* out = line;
  for (std::uint8_t number : kVectors) {
    if (out != line) *out++ = ' ';
    out = PutHex(out, number, 2);
    *out++ = '=';
    out = PutHex(out, VectorWord(static_cast<std::uint16_t>(number * 4 + 2)), 4);
    *out++ = ':';
    out = PutHex(out, VectorWord(static_cast<std::uint16_t>(number * 4)), 4);
  }
  *out++ = '\r';
  *out++ = '\n';
  Write(1, line, static_cast<std::uint16_t>(out - line));
  return 0;
}

bool KeyWaiting() {
  std::uint8_t none;
  asm volatile(
      "movb $0x01, %%ah\n\t"
      "int $0x16\n\t"
      "setz %0"
      : "=q"(none)
      :
      : "ax", "cc");
  return none == 0;
}

// The next key from the BIOS: its scan code high, its character low.
std::uint16_t ReadKey() {
  std::uint16_t key = 0;
  asm volatile("int $0x16" : "+a"(key) : : "cc");
  return key;
}

// Only F12 (scan code 86h) lets the machine go on: a key a test typed
// for the run, and that came too late for it, must not end the hold.
int Hold(const char* line) {
  while (KeyWaiting()) ReadKey();
  Say(3, line);
  while (ReadKey() >> 8 != 0x86) {
  }
  return 0;
}

// The BIOS data area's break flag (0040:0071, bit 7), which the BIOS's
// keyboard handler sets on Ctrl+Break before it calls INT 1Bh.
bool BreakFlag() {
  std::uint8_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "movb %%es:0x71, %%al\n\t"
      "popw %%es"
      : "=a"(value)
      :
      : "memory");
  return (value & 0x80) != 0;
}

void ClearBreakFlag() {
  asm volatile(
      "pushw %%es\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "andb $0x7F, %%es:0x71\n\t"
      "popw %%es"
      :
      :
      : "ax", "memory", "cc");
}

int BreakAfter() {
  // Up to 512 bytes below the stack, which starts at the segment's top or
  // at the end of the program's memory when that is less than 64 KiB.
  std::uint16_t cs;
  asm volatile("movw %%cs, %0" : "=r"(cs));
  const auto paragraphs = static_cast<std::uint16_t>(PspByte(0x02) | PspByte(0x03) << 8) - cs;
  const std::uint16_t top =
      paragraphs < 0x1000 ? static_cast<std::uint16_t>(paragraphs * 16 - 0x200) : 0xFE00;
  volatile std::uint8_t* fill = reinterpret_cast<std::uint8_t*>(__bss_end);
  while (reinterpret_cast<std::uintptr_t>(fill) < top) *fill++ = 0xF4;

  std::uint16_t ax = 0x2523;
  asm volatile("int $0x21"
               : "+a"(ax)
               : "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&ignore_break)))
               : "memory", "cc");
  ClearBreakFlag();
  Say(1, "READY\r\n");
  while (!BreakFlag()) {
  }
  while (KeyWaiting()) ReadKey();
  asm volatile("movb $0x0B, %%ah\n\tint $0x21" : : : "ax", "cc", "memory");
  Say(1, "BREAK-OK\r\n");
  return 0;
}

int PowerOff() {
  asm volatile("movb $0x0D, %%ah\n\tint $0x21" : : : "ax", "cc", "memory");
  // Connect the real-mode interface (an error that it already is does not
  // matter), ask for APM 1.2, then set every device to off.
  asm volatile(
      "movw $0x5301, %%ax\n\t"
      "xorw %%bx, %%bx\n\t"
      "int $0x15\n\t"
      "movw $0x530E, %%ax\n\t"
      "xorw %%bx, %%bx\n\t"
      "movw $0x0102, %%cx\n\t"
      "int $0x15\n\t"
      "movw $0x5307, %%ax\n\t"
      "movw $0x0001, %%bx\n\t"
      "movw $0x0003, %%cx\n\t"
      "int $0x15"
      :
      :
      : "ax", "bx", "cx", "cc", "memory");
  Say(1, "PROBE: the APM BIOS did not power off\r\n");
  return 1;
}

}  // namespace

extern "C" int probe_main() {
  // The command tail in the PSP: its length at 80h, its bytes from 81h.
  const std::uint8_t length = PspByte(0x80);
  char letter = 0;
  std::uint16_t i = 0;
  for (; i < length && letter == 0; ++i) {
    const auto byte = static_cast<char>(PspByte(static_cast<std::uint16_t>(0x81 + i)));
    if (byte != ' ' && byte != '\t') letter = static_cast<char>(byte & ~0x20);
  }
  // "MARK " and the rest of the command line, for PROBE M.
  char mark[80] = "MARK";
  std::uint16_t size = 4;
  for (; i < length && size < sizeof mark - 3; ++i)
    mark[size++] = static_cast<char>(PspByte(static_cast<std::uint16_t>(0x81 + i)));
  mark[size++] = '\r';
  mark[size++] = '\n';
  mark[size] = 0;
  switch (letter) {
    case 'V':
      return WriteVectors();
    case 'H':
      return Hold("HOLD\r\n");
    case 'M':
      return Hold(mark);
    case 'B':
      return BreakAfter();
    case 'P':
      return PowerOff();
    default:
      Say(1, "usage: PROBE V | H | M WORD | B | P\r\n");
      return 2;
  }
}
