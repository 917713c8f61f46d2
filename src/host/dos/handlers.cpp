#include "host/dos/handlers.h"

#include "host/dos/interrupts.h"

extern "C" {
volatile std::uint8_t morvelti_break_flag = 0;
// DI as INT 24h found it: its low byte is the device's error code, 0 to 12.
volatile std::uint16_t morvelti_critical_code = 0;
volatile std::uint8_t morvelti_critical_seen = 0;
// The keyboard handler's state: a pause requested and not yet taken; the
// run held, from a pause key until the key that ends the pause; the bytes
// of an E1 sequence (the Pause key) still to come.
volatile std::uint8_t morvelti_pause_flag = 0;
volatile std::uint8_t morvelti_pause_held = 0;
volatile std::uint8_t morvelti_e1_left = 0;
// The INT 15h handler before ours, as a far jump takes it.
struct ChainVector {
  std::uint16_t offset;
  std::uint16_t segment;
};
ChainVector morvelti_keyboard_chain = {0, 0};
void morvelti_keyboard_intercept();
void morvelti_break_handler();
void morvelti_ctrl_c_handler();
void morvelti_critical_handler();
}

// The handlers run with DS anywhere, so they reach the program's data
// through CS, which in a .COM program is the same segment.
asm(R"(
    .section .text.handlers,"ax",@progbits
morvelti_break_handler:
    movb $1, %cs:morvelti_break_flag
    iretw
morvelti_ctrl_c_handler:
    iretw
morvelti_critical_handler:
    movw %di, %cs:morvelti_critical_code
    movb $1, %cs:morvelti_critical_seen
    movb $3, %al
    iretw
)");

// INT 15h AH=4Fh, the keyboard intercept: the BIOS's keyboard interrupt
// calls it with each byte the keyboard sends (AL) before it acts on the
// byte, and drops the byte when it comes back with the carry flag clear.
// The program takes the pause keys itself, since not every BIOS pauses on
// them: Ctrl+Num Lock (45h with Ctrl down and Alt up) and Pause (E1 1D 45
// E1 9D C5) set the pause request and are dropped, so the BIOS never
// pauses by itself. While the run is held, the next key pressed that is
// not a Shift, Ctrl, Alt, Caps Lock, Num Lock, Scroll Lock or Insert key
// ends the pause and is dropped too, so it is not passed on; so is
// Ctrl+Break (46h with Ctrl down), which then only resumes the run. A pause
// key while held keeps the pause. Every other byte, releases and the E0
// prefix among them, and every other INT 15h call, goes on as it came.
// (The byte is not read from port 60h here: a second read by the BIOS may
// find the keyboard's next byte there.)
asm(R"(
    .section .text.handlers,"ax",@progbits
morvelti_keyboard_intercept:
    cmpb $0x4F, %ah
    jne 91f
    pushw %ax
    cmpb $0, %cs:morvelti_e1_left
    jne 20f
    cmpb $0xE1, %al
    je 21f
    testb $0x80, %al
    jnz 90f
    pushw %ds
    pushw $0x40
    popw %ds
    movb 0x17, %ah
    popw %ds
    andb $0x0C, %ah
    cmpb $0x45, %al
    jne 10f
    cmpb $0x04, %ah
    je 30f
10:
    cmpb $0, %cs:morvelti_pause_held
    je 90f
    cmpb $0x46, %al
    jne 11f
    testb $0x04, %ah
    jnz 40f
    jmp 90f
11:
    cmpb $0x1D, %al
    je 90f
    cmpb $0x2A, %al
    je 90f
    cmpb $0x36, %al
    je 90f
    cmpb $0x38, %al
    je 90f
    cmpb $0x3A, %al
    je 90f
    cmpb $0x45, %al
    je 90f
    cmpb $0x52, %al
    je 90f
40:
    movb $0, %cs:morvelti_pause_held
    jmp 80f
20:
    decb %cs:morvelti_e1_left
    cmpb $0x1D, %al
    jne 80f
    cmpb $1, %cs:morvelti_e1_left
    jne 80f
30:
    cmpb $0, %cs:morvelti_pause_held
    jne 80f
    movb $1, %cs:morvelti_pause_held
    movb $1, %cs:morvelti_pause_flag
    jmp 80f
21:
    movb $2, %cs:morvelti_e1_left
80:
    popw %ax
    clc
    lretw $2
90:
    popw %ax
    stc
91:
    ljmpw *%cs:morvelti_keyboard_chain
)");

namespace morvelti::dos {

namespace {

constexpr std::uint8_t kKeyboardVector = 0x15;  // AH=4Fh: the keyboard intercept
constexpr std::uint8_t kBreakVector = 0x1B;
constexpr std::uint8_t kCtrlCVector = 0x23;
constexpr std::uint8_t kCriticalVector = 0x24;
constexpr int kFirstCriticalError = 19;  // write-protected disk
constexpr int kLastCriticalError = 31;   // general failure

FarPointer saved_keyboard_vector;
FarPointer saved_break_vector;
bool installed = false;

FarPointer GetVector(std::uint8_t number) {
  return CallDosForFarPointer(static_cast<std::uint16_t>(0x3500 | number));
}

void SetVector(std::uint8_t number, FarPointer vector) {
  CallDosWithFarPointer(static_cast<std::uint16_t>(0x2500 | number), vector);
}

FarPointer Ours(void (*handler)()) {
  return FarPointer{CodeSegment(), Offset(reinterpret_cast<const void*>(handler))};
}

}  // namespace

bool InstallHandlers() {
  if (installed) return false;
  saved_break_vector = GetVector(kBreakVector);
  SetVector(kBreakVector, Ours(morvelti_break_handler));
  // The chain is in place before the first call can reach the handler.
  saved_keyboard_vector = GetVector(kKeyboardVector);
  morvelti_keyboard_chain = {saved_keyboard_vector.offset, saved_keyboard_vector.segment};
  morvelti_pause_flag = 0;
  morvelti_pause_held = 0;
  morvelti_e1_left = 0;
  SetVector(kKeyboardVector, Ours(morvelti_keyboard_intercept));
  SetVector(kCtrlCVector, Ours(morvelti_ctrl_c_handler));
  SetVector(kCriticalVector, Ours(morvelti_critical_handler));
  installed = true;
  return true;
}

void RestoreHandlers() {
  if (!installed) return;
  SetVector(kKeyboardVector, saved_keyboard_vector);
  SetVector(kBreakVector, saved_break_vector);
  installed = false;
}

bool TakeBreakFlag() {
  if (morvelti_break_flag == 0) return false;
  morvelti_break_flag = 0;
  // The BIOS's own break flag (0040:0071, bit 7), which it sets before it
  // calls INT 1Bh: DOS (FreeDOS among them) looks at it during console
  // output, writes "^C" and calls INT 23h. The break is taken here.
  asm volatile("movw %w0, %%fs\n\tandb $0x7F, %%fs:0x71" : : "r"(std::uint16_t{0x40}) : "memory", "cc");
  return true;
}

host::DosError TakeCriticalError() {
  if (morvelti_critical_seen == 0) return host::kDosOk;
  morvelti_critical_seen = 0;
  int error = kFirstCriticalError + (morvelti_critical_code & 0xFF);
  return host::DosError(static_cast<std::uint16_t>(error <= kLastCriticalError ? error : kLastCriticalError));
}

bool TakePauseFlag() {
  if (morvelti_pause_flag == 0) return false;
  morvelti_pause_flag = 0;
  return true;
}

bool PauseHeld() { return morvelti_pause_held != 0; }

void ReleasePause() {
  morvelti_pause_held = 0;
  morvelti_pause_flag = 0;
}

void ForgetCriticalError() { morvelti_critical_seen = 0; }

}  // namespace morvelti::dos
