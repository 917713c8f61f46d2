#pragma once

// The low layer for stops: how a failure or a break ends the run. Every
// folder of the program may include it; it includes only the host seams.
// A stop is one type, Stop, delivered by DeliverStop and caught in one
// place, RunUntilStopped. What differs by host sits in a subfolder, of
// which each build compiles one: src/stop/unwinding where there are
// exceptions, src/stop/dos_exit for MORVELTI.COM.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "host/keyboard.h"
#include "host/process.h"
#include "stop/call_site.h"
#include "stop/exit_status.h"
#include "stop/report_codes.h"

namespace morvelti {

// A stop on its way to the common ending: a failure with its report code
// and call site, or a break taken from the keyboard.
struct Stop {
  enum class Kind { kError, kBreak };
  Kind kind = Kind::kError;
  ErrorCode code{};
  CallSite site;

  static Stop Error(ErrorCode code, CallSite site) { return Stop{Kind::kError, code, site}; }
  static Stop Break() { return Stop{Kind::kBreak, ErrorCode{}, {}}; }
};

// Ends the run with the failure report for `code`. Never returns.
[[noreturn]] void StopWithError(ErrorCode code, CallSite site = CallSite::Here());

// The report line: CR LF, message, " in ", ["line N of "], "module MORVELTI",
// " at address ", SSSS:OOOO, CR LF. A line label of 0 means the step has none.
std::string FormatReport(ErrorCode code, int line_label, const CallSite& site);

// Room for any report line.
inline constexpr std::size_t kReportCapacity = 96;
// The same report line in `buffer` (kReportCapacity bytes), without the
// heap, for an ending that cannot count on memory; returns its length.
std::size_t FormatReport(ErrorCode code, int line_label, const CallSite& site, char* buffer);

// The key prompt after a report, for a person at the console: "Hit any key
// to return to system" on a row of its own, half a second for the keys
// already on their way, which are dropped, then a wait for one more key or
// a break, and the row ended.
void KeyPrompt(host::Process& process, host::Keyboard& keyboard);

// What ends a stopped run: the report or "*Break*", then the common
// ending. Returns the exit status of the process.
class StopEnding {
 public:
  virtual ExitStatus EndStoppedRun(const Stop& stop) = 0;

 protected:
  ~StopEnding() = default;
};

// Runs `steps` and returns their exit status. A stop delivered while they
// run ends them through `ending`. A memory allocation that fails is the
// stop "Out of string space"; one that fails in the ending itself leaves
// it, to the process's own report "Out of memory" (src/entry/main.cpp).
// This is the one place where a stop is caught.
ExitStatus RunUntilStopped(StopEnding& ending, const std::function<ExitStatus()>& steps);

// Runs `steps` through RunUntilStopped and gives back the stop that ended
// them, or nullopt when they ran to their end. For the sysop's inspections
// and the tests, which look at a stop instead of ending the process; in a
// build without unwinding a stop still ends the process.
std::optional<Stop> StopOf(const std::function<void()>& steps);

// Delivers a stop to the ending of the run under way. Each build links one
// implementation: where exceptions exist it unwinds to RunUntilStopped,
// which calls the ending; without them it calls the ending at once and ends
// the process with its status, skipping whatever is still on the stack.
[[noreturn]] void DeliverStop(const Stop& stop);

}  // namespace morvelti
