#include "host/win32/error_table.h"

#include <windows.h>

#include "host/dos_error.h"

namespace morvelti::host {

namespace {
unsigned long g_last_error = ERROR_SUCCESS;  // of the last call that failed
}  // namespace

// Windows keeps DOS's error numbers, so most pass through unchanged; this
// is the one place where the rest are sorted into them.
DosError DosErrorFromWin32(unsigned long error, Win32Call call) {
  if (error != ERROR_SUCCESS) g_last_error = error;
  switch (error) {
    case ERROR_SUCCESS: return kDosOk;
    case ERROR_FILE_NOT_FOUND: return kDosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:    // a drive that does not exist
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:        // a file where a directory should be
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kDosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kDosNoHandles;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:      // as DosFiles expects of a name taken
    case ERROR_ALREADY_EXISTS: return kDosAccessDenied;
    case ERROR_INVALID_HANDLE: return kDosInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kDosNotEnoughMemory;
    case ERROR_WRITE_PROTECT: return kDosWriteProtected;
    case ERROR_BAD_UNIT: return kDosBadUnit;
    case ERROR_NOT_READY: return kDosNotReady;
    case ERROR_BAD_COMMAND: return kDosBadCommand;
    case ERROR_CRC: return kDosCrcError;
    case ERROR_SEEK: return kDosSeekError;
    case ERROR_NOT_DOS_DISK: return kDosUnknownMedia;
    case ERROR_SECTOR_NOT_FOUND: return kDosSectorNotFound;
    case ERROR_WRITE_FAULT: return kDosWriteFault;
    case ERROR_READ_FAULT: return kDosReadFault;
    case ERROR_SHARING_VIOLATION: return kDosSharingViolation;
    case ERROR_LOCK_VIOLATION: return kDosLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      if (call == Win32Call::kWrite) return kWin32ShortWrite;
      if (call == Win32Call::kCreate) return kDosCannotMake;
      return kDosHandleDiskFull;
    case ERROR_CANNOT_MAKE: return kDosCannotMake;
    case ERROR_INVALID_NAME: return kDosInvalidName;
    case ERROR_FILENAME_EXCED_RANGE: return kDosNameTooLong;
    default: return kDosGeneralFailure;
  }
}

unsigned long LastWin32Error() { return g_last_error; }

}  // namespace morvelti::host
