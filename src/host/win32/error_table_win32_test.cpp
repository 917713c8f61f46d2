#include "host/win32/error_table.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "host/dos_error.h"

namespace morvelti::host {
namespace {

TEST(Win32ErrorTable, WindowsErrorsBecomeDosErrors) {
  struct Case {
    DWORD error;
    Win32Call call;
    DosError dos;
  } cases[] = {
      {ERROR_SUCCESS, Win32Call::kOther, kDosOk},
      {ERROR_FILE_NOT_FOUND, Win32Call::kOther, kDosFileNotFound},
      {ERROR_PATH_NOT_FOUND, Win32Call::kCreate, kDosPathNotFound},
      {ERROR_INVALID_DRIVE, Win32Call::kOther, kDosPathNotFound},
      {ERROR_BAD_PATHNAME, Win32Call::kOther, kDosPathNotFound},
      {ERROR_DIRECTORY, Win32Call::kOther, kDosPathNotFound},
      {ERROR_BAD_NETPATH, Win32Call::kOther, kDosPathNotFound},
      {ERROR_BAD_NET_NAME, Win32Call::kOther, kDosPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, Win32Call::kCreate, kDosNoHandles},
      {ERROR_ACCESS_DENIED, Win32Call::kCreate, kDosAccessDenied},
      {ERROR_FILE_EXISTS, Win32Call::kCreate, kDosAccessDenied},
      {ERROR_ALREADY_EXISTS, Win32Call::kCreate, kDosAccessDenied},
      {ERROR_INVALID_HANDLE, Win32Call::kOther, kDosInvalidHandle},
      {ERROR_NOT_ENOUGH_MEMORY, Win32Call::kOther, kDosNotEnoughMemory},
      {ERROR_OUTOFMEMORY, Win32Call::kWrite, kDosNotEnoughMemory},
      {ERROR_WRITE_PROTECT, Win32Call::kCreate, kDosWriteProtected},
      {ERROR_BAD_UNIT, Win32Call::kOther, kDosBadUnit},
      {ERROR_NOT_READY, Win32Call::kOther, kDosNotReady},
      {ERROR_BAD_COMMAND, Win32Call::kOther, kDosBadCommand},
      {ERROR_CRC, Win32Call::kOther, kDosCrcError},
      {ERROR_SEEK, Win32Call::kWrite, kDosSeekError},
      {ERROR_NOT_DOS_DISK, Win32Call::kOther, kDosUnknownMedia},
      {ERROR_SECTOR_NOT_FOUND, Win32Call::kOther, kDosSectorNotFound},
      {ERROR_WRITE_FAULT, Win32Call::kWrite, kDosWriteFault},
      {ERROR_READ_FAULT, Win32Call::kOther, kDosReadFault},
      {ERROR_GEN_FAILURE, Win32Call::kOther, kDosGeneralFailure},
      {ERROR_SHARING_VIOLATION, Win32Call::kOther, kDosSharingViolation},
      {ERROR_LOCK_VIOLATION, Win32Call::kWrite, kDosLockViolation},
      {ERROR_HANDLE_DISK_FULL, Win32Call::kWrite, kWin32ShortWrite},
      {ERROR_DISK_FULL, Win32Call::kWrite, kWin32ShortWrite},
      {ERROR_DISK_FULL, Win32Call::kCreate, kDosCannotMake},
      {ERROR_HANDLE_DISK_FULL, Win32Call::kOther, kDosHandleDiskFull},
      {ERROR_DISK_FULL, Win32Call::kOther, kDosHandleDiskFull},
      {ERROR_CANNOT_MAKE, Win32Call::kCreate, kDosCannotMake},
      {ERROR_INVALID_NAME, Win32Call::kCreate, kDosInvalidName},
      {ERROR_FILENAME_EXCED_RANGE, Win32Call::kOther, kDosNameTooLong},
      // Whatever else the host says is a general failure of the device.
      {ERROR_BAD_LENGTH, Win32Call::kOther, kDosGeneralFailure},
      {ERROR_OUT_OF_PAPER, Win32Call::kWrite, kDosGeneralFailure},
      {ERROR_NOT_SAME_DEVICE, Win32Call::kCreate, kDosGeneralFailure},
      {ERROR_INVALID_PARAMETER, Win32Call::kOther, kDosGeneralFailure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosErrorFromWin32(c.error, c.call), c.dos)
        << "error " << c.error << " call " << static_cast<int>(c.call);
}

}  // namespace
}  // namespace morvelti::host
