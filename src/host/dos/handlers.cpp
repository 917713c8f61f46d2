#include "host/dos/handlers.h"

#include "host/dos/interrupts.h"

extern "C" {
volatile std::uint8_t morvelti_break_flag = 0;
// DI as INT 24h found it: its low byte is the device's error code, 0 to 12.
volatile std::uint16_t morvelti_critical_code = 0;
volatile std::uint8_t morvelti_critical_seen = 0;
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

namespace morvelti::dos {

namespace {

constexpr std::uint8_t kBreakVector = 0x1B;
constexpr std::uint8_t kCtrlCVector = 0x23;
constexpr std::uint8_t kCriticalVector = 0x24;
constexpr int kFirstCriticalError = 19;  // write-protected disk
constexpr int kLastCriticalError = 31;   // general failure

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

void InstallHandlers() {
  if (installed) return;
  saved_break_vector = GetVector(kBreakVector);
  SetVector(kBreakVector, Ours(morvelti_break_handler));
  SetVector(kCtrlCVector, Ours(morvelti_ctrl_c_handler));
  SetVector(kCriticalVector, Ours(morvelti_critical_handler));
  installed = true;
}

void RestoreHandlers() {
  if (!installed) return;
  SetVector(kBreakVector, saved_break_vector);
  installed = false;
}

bool TakeBreakFlag() {
  if (morvelti_break_flag == 0) return false;
  morvelti_break_flag = 0;
  return true;
}

int TakeCriticalError() {
  if (morvelti_critical_seen == 0) return 0;
  morvelti_critical_seen = 0;
  int error = kFirstCriticalError + (morvelti_critical_code & 0xFF);
  return error <= kLastCriticalError ? error : kLastCriticalError;
}

}  // namespace morvelti::dos
