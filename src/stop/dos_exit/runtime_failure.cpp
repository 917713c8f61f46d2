// A failure of MORVELTI.COM's runtime (src/host/dos/runtime.h) has the
// report of every failure, with the runtime's own place as its address and
// no line label, and at the console the key prompt after it. Memory that
// ran out is "Out of memory", at start as during the run; anything else
// has no message of its own. The report is composed on the stack and
// written straight to standard output: the heap may be what failed.
#include <cstddef>
#include <cstdint>

#include "host/dos/handlers.h"
#include "host/dos/keyboard.h"
#include "host/dos/process.h"
#include "host/dos/runtime.h"
#include "stop/stop.h"

void morvelti::dos::ReportRuntimeFailure(RuntimeFault fault, const char* file, unsigned line,
                                         bool key_prompt) {
  constexpr ErrorCode kNoMessage{};  // "Unprintable error"
  char report[kReportCapacity];
  std::size_t size = FormatReport(fault == RuntimeFault::kOutOfMemory ? kOutOfMemory : kNoMessage,
                                  0, CallSite{file, line}, report);
  WriteHandle(1, report, static_cast<std::uint16_t>(size));
  DosProcess process;
  if (!key_prompt || !process.StandardStreamsAreTerminals()) return;
  // The wait takes the program's keys, so that Ctrl+Break ends the wait
  // and not the program; a failure before the run gives them back here.
  const bool installed_now = InstallHandlers();
  BiosKeyboard keyboard;
  KeyPrompt(process, keyboard);
  if (installed_now) RestoreHandlers();
}
