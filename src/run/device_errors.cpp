/*
 * Sorts DOS error numbers into the error codes of the run's reports with a single switch.
 */
#include "run/device_errors.h"

#include "host/dos_error.h"
#include "run/error_codes.h"

namespace morvelti {

std::optional<int> DeviceErrorCode(int dos_error) {
  using namespace host;
  switch (dos_error) {
    case kDosWriteProtected: return kPermissionDenied;
    case kDosBadUnit: return kDeviceUnavailable;
    case kDosNotReady: return kDiskNotReady;
    case kDosUnknownMedia: return kDiskMediaError;
    case kDosWriteFault: return kDeviceFault;
    case kDosBadCommand:
    case kDosCrcError:
    case kDosBadRequestLength:
    case kDosSeekError:
    case kDosSectorNotFound:
    case kDosOutOfPaper:
    case kDosReadFault:
    case kDosGeneralFailure: return kDeviceIoError;
    // Not a device failure, yet answered here too, so callers get a code and not nullopt.
    case kDosNotEnoughMemory: return kOutOfMemory;
    // Access denied, for one, ends here.
    default: return std::nullopt;
  }
}

}  // namespace morvelti
