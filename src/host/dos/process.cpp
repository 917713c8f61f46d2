/*
 * Serves the standard streams and the environment straight from DOS. Output goes through WriteAll
 * in pieces, the terminal tests rest on HandleIsConsole, and a variable is found by walking the
 * environment block. Nothing is kept between calls.
 */
#include "host/dos/process.h"

#include <cstdint>
#include <optional>
#include <string>

#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"

namespace morvelti::dos {

namespace {

constexpr std::uint16_t kIsDevice = 0x80;
constexpr std::uint16_t kConsoleInput = 0x01;
constexpr std::uint16_t kConsoleOutput = 0x02;
// A DOS write takes a 16-bit count, so 70,000 bytes go out as 65,024 and then 4,976.
constexpr std::size_t kLargestWrite = 0xFE00;
constexpr std::uint16_t kEnvironmentSegmentAt = 0x2C;  // in the PSP
constexpr std::uint16_t kEnvironmentLimit = 0x8000;    // the most DOS allows

void WriteAll(std::uint16_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t size = bytes.size() < kLargestWrite ? bytes.size() : kLargestWrite;
    std::uint16_t written = WriteHandle(handle, bytes.data(), static_cast<std::uint16_t>(size));
    if (written == 0) return;  // nowhere to write: the text is lost, as elsewhere
    bytes.remove_prefix(written);
  }
}

}  // namespace

bool HandleIsConsole(int handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<std::uint16_t>(handle);
  CallDos(r);
  // DX holds the device word only when the call succeeded. For a file, with bit 7 clear, the low
  // bits give a drive and must not be read as console bits.
  if (r.carry || (r.dx & kIsDevice) == 0) return false;
  return (r.dx & (handle == 0 ? kConsoleInput : kConsoleOutput)) != 0;
}

void DosProcess::WriteStandardOutput(std::string_view bytes) { WriteAll(1, bytes); }

void DosProcess::WriteStandardError(std::string_view bytes) { WriteAll(2, bytes); }

std::optional<std::string> DosProcess::EnvironmentVariable(const std::string& name) {
  // NAME=value strings, each ending in a NUL, and an empty one at the end.
  std::uint16_t segment = PeekWord(CodeSegment(), kEnvironmentSegmentAt);
  std::uint16_t offset = 0;
  // Both loops stop at the limit, so a block without its closing empty string ends too, and offset
  // cannot wrap.
  while (offset < kEnvironmentLimit && PeekByte(segment, offset) != 0) {
    std::string entry;
    for (char c; offset < kEnvironmentLimit && (c = static_cast<char>(PeekByte(segment, offset))) != 0; ++offset)
      entry += c;
    ++offset;
    // The = must follow the name directly, so PATH does not match PATHEXT=.
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        entry.compare(0, name.size(), name) == 0)
      return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool DosProcess::StandardOutputIsTerminal() { return HandleIsConsole(1); }

bool DosProcess::StandardStreamsAreTerminals() {
  return HandleIsConsole(0) && HandleIsConsole(1);
}

}  // namespace morvelti::dos
