#include "host/dos/process.h"

#include <cstdint>

#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

namespace morvelti::dos {

namespace {

constexpr std::uint16_t kIsDevice = 0x80;
constexpr std::uint16_t kConsoleInput = 0x01;
constexpr std::uint16_t kConsoleOutput = 0x02;
constexpr std::size_t kLargestWrite = 0xFE00;

}  // namespace

bool HandleIsConsole(int handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<std::uint16_t>(handle);
  CallDos(r);
  if (r.carry || (r.dx & kIsDevice) == 0) return false;
  return (r.dx & (handle == 0 ? kConsoleInput : kConsoleOutput)) != 0;
}

void DosProcess::WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t size = bytes.size() < kLargestWrite ? bytes.size() : kLargestWrite;
    std::uint16_t written = WriteHandle(1, bytes.data(), static_cast<std::uint16_t>(size));
    if (written == 0) return;  // nowhere to write: the text is lost, as elsewhere
    bytes.remove_prefix(written);
  }
}

bool DosProcess::StandardOutputIsTerminal() { return HandleIsConsole(1); }

bool DosProcess::StandardStreamsAreTerminals() {
  return HandleIsConsole(0) && HandleIsConsole(1);
}

}  // namespace morvelti::dos
