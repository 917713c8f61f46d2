#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "entry/command_line.h"
#include "host/posix_win32/host_services.h"
#include "stop/stop.h"

namespace {

using namespace morvelti;

// Memory kept from the start for the moment memory runs out: given back
// then, it makes room for the exception that carries the failure to a
// stop, and for the ending that puts the finished files in place.
constexpr std::size_t kReserveBytes = 16 * 1024;
void* g_reserve = nullptr;

// The report of every failure, "Out of memory" with no line label, written
// with nothing allocated once the screen is given back.
void ReportOutOfMemory(const CallSite& site) {
  host::GiveBackScreenNow();
  char report[kReportCapacity];
  host::StandardStreams().WriteStandardOutput(
      {report, FormatReport(kOutOfMemory, 0, site, report)});
}

// operator new's handler. The first time memory runs out the reserve goes,
// and the allocation fails as an exception, which a run takes as a stop.
// Should it run out again (in that stop's ending, say), no exception may
// find room any more: the process ends here, with the report.
void OnMemoryGone() {
  if (g_reserve != nullptr) {
    std::free(g_reserve);
    g_reserve = nullptr;
    throw std::bad_alloc();
  }
  ReportOutOfMemory(CallSite::Here());
  std::exit(StatusCode(ExitStatus::kError));
}

}  // namespace

int main(int argc, char** argv) {
  g_reserve = std::malloc(kReserveBytes);
  std::set_new_handler(OnMemoryGone);
  try {
    return StatusCode(
        tools::RunCommandLine(std::vector<std::string_view>(argv + 1, argv + argc)));
  } catch (const std::bad_alloc&) {
    // Memory that ran out where no stop is taken: before the run's steps,
    // or after them.
    ReportOutOfMemory(CallSite::Here());
    return StatusCode(ExitStatus::kError);
  }
}
