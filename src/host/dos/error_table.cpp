#include "host/dos/error_table.h"

#include "host/dos/handlers.h"
#include "host/dos_error.h"

namespace morvelti::dos {

namespace {

constexpr std::uint16_t kDosInvalidDrive = 15;
constexpr std::uint16_t kDosFileExists = 80;
constexpr std::uint16_t kDosFailOnCriticalError = 83;

struct Entry {
  std::uint16_t dos;
  host::DosError run;
};

// Numbers that DOS gives where the other hosts give another one.
constexpr Entry kTable[] = {
    {kDosInvalidDrive, host::kDosPathNotFound},  // as a missing drive is elsewhere
    {host::kDosNoMoreFiles.number(), host::kDosFileNotFound},
    {kDosFileExists, host::kDosAccessDenied},
};

}  // namespace

host::DosError ErrorOfCall(std::uint16_t ax) {
  // INT 24h ran during the call and failed it: the device's own error says
  // what happened, whatever number the call gives. DOS gives 83; FreeDOS
  // gives 5, which would read as a refused access.
  if (host::DosError critical = TakeCriticalError()) return critical;
  if (ax == kDosFailOnCriticalError) return host::kDosGeneralFailure;
  for (const Entry& entry : kTable)
    if (entry.dos == ax) return entry.run;
  return host::DosError(ax);
}

}  // namespace morvelti::dos
