#pragma once

// Calls of DOS and the BIOS, and the memory outside the program's segment,
// for the real-mode program. Only src/host/dos includes this.

#include <cstdint>

namespace morvelti::dos {

// The registers a software interrupt takes and gives back. DS and ES are
// the program's own segment unless a call says otherwise.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint8_t carry = 0;  // 1 when the call failed (DOS)
  std::uint8_t zero = 0;   // the zero flag (INT 16h: no key waiting)
};

#define MORVELTI_DOS_INTERRUPT(number)                                        \
  bool carry_flag;                                                           \
  bool zero_flag;                                                            \
  asm volatile("int $" #number                                              \
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), \
                 "+D"(r.di), "=@ccc"(carry_flag), "=@ccz"(zero_flag)         \
               :                                                             \
               : "memory");                                                  \
  r.carry = carry_flag;                                                      \
  r.zero = zero_flag

inline void CallDos(Registers& r) { MORVELTI_DOS_INTERRUPT(0x21); }
inline void CallVideoBios(Registers& r) { MORVELTI_DOS_INTERRUPT(0x10); }
inline void CallKeyboardBios(Registers& r) { MORVELTI_DOS_INTERRUPT(0x16); }

#undef MORVELTI_DOS_INTERRUPT

// A segment:offset address, anywhere in the first megabyte.
struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// INT 21h with AH set in `ax`, for the calls that give back a far pointer
// in ES:BX (get the DTA, get an interrupt vector). ES is the program's
// segment again afterwards.
inline FarPointer CallDosForFarPointer(std::uint16_t ax) {
  FarPointer pointer;
  asm volatile(
      "int $0x21\n\t"
      "movw %%es, %0\n\t"
      "pushw %%ds\n\t"
      "popw %%es"
      : "=r"(pointer.segment), "+a"(ax), "=b"(pointer.offset)
      :
      : "memory", "cc");
  return pointer;
}

// INT 21h with AH set in `ax`, for the calls that take a far pointer in
// DS:DX (set the DTA, set an interrupt vector).
inline void CallDosWithFarPointer(std::uint16_t ax, FarPointer pointer) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax)
      : "d"(pointer.offset), "r"(pointer.segment)
      : "memory", "cc");
}

// INT 21h with AH set in `ax` for a call on a buffer at a far pointer in
// DS:DX, with BX and CX as given (read from or write to a handle). `ax`
// gets AX back; true when the call failed.
inline bool CallDosOnFarBuffer(std::uint16_t& ax, std::uint16_t bx, std::uint16_t cx,
                               FarPointer buffer) {
  bool carry_flag;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry_flag)
      : "b"(bx), "c"(cx), "d"(buffer.offset), [segment] "S"(buffer.segment)
      : "memory");
  return carry_flag;
}

// The offset of a pointer in the program's segment.
inline std::uint16_t Offset(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

inline std::uint16_t CodeSegment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// Reads the word at segment:offset.
inline std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %w0"
               : "=r"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

// Reads the byte at segment:offset.
inline std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %b0"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

// Copies `count` words from the program's segment to segment:offset.
inline void CopyWordsOut(std::uint16_t segment, std::uint16_t offset,
                         const std::uint16_t* words, std::uint16_t count) {
  std::uint16_t source = Offset(words);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(source), "+D"(offset), "+c"(count)
      : "r"(segment)
      : "memory");
}

// Copies `count` words from segment:offset into the program's segment.
inline void CopyWordsIn(std::uint16_t segment, std::uint16_t offset,
                        std::uint16_t* words, std::uint16_t count) {
  std::uint16_t target = Offset(words);
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w3, %%ds\n\t"
      "rep movsw\n\t"
      "popw %%ds"
      : "+S"(offset), "+D"(target), "+c"(count)
      : "r"(segment)
      : "memory");
}

// Copies `count` bytes from the program's segment to segment:offset.
inline void CopyBytesOut(std::uint16_t segment, std::uint16_t offset, const char* bytes,
                         std::uint16_t count) {
  std::uint16_t source = Offset(bytes);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+S"(source), "+D"(offset), "+c"(count)
      : "r"(segment)
      : "memory");
}

// Copies `count` bytes from segment:offset into the program's segment.
inline void CopyBytesIn(std::uint16_t segment, std::uint16_t offset, char* bytes,
                        std::uint16_t count) {
  std::uint16_t target = Offset(bytes);
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w3, %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(offset), "+D"(target), "+c"(count)
      : "r"(segment)
      : "memory");
}

// The BIOS timer count at 0040:006C: 18.2 ticks a second since midnight,
// where it goes back to 0.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;
inline std::uint32_t BiosTicks() {
  // Read again when the high word changed in between (once an hour).
  std::uint16_t high;
  std::uint16_t low;
  do {
    high = PeekWord(0x40, 0x6E);
    low = PeekWord(0x40, 0x6C);
  } while (PeekWord(0x40, 0x6E) != high);
  return (static_cast<std::uint32_t>(high) << 16) | low;
}

}  // namespace morvelti::dos
