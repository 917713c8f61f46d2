#pragma once

#include <string>

#include "run/call_site.h"
#include "run/error_codes.h"

namespace morvelti {

// What a stop throws in a build with exceptions (run/stop_by_unwinding.cpp),
// caught only where the run sequence waits for it. Nothing else catches it.
struct StopRequest {
  int code;
  CallSite site;
};

// Ends the run with the failure report for `code`. Never returns.
[[noreturn]] void StopWithError(int code, CallSite site = CallSite::Here());

// The report line: CR LF, message, " in ", ["line N of "], "module MORVELTI",
// " at address ", SSSS:OOOO, CR LF. A line label of 0 means the step has none.
std::string FormatReport(int code, int line_label, const CallSite& site);

// Room for any report line.
inline constexpr std::size_t kReportCapacity = 96;
// The same report line in `buffer` (kReportCapacity bytes), without the
// heap, for an ending that cannot count on memory; returns its length.
std::size_t FormatReport(int code, int line_label, const CallSite& site, char* buffer);

}  // namespace morvelti
