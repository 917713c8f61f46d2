#include "stop/dos_error_codes.h"

#include <iterator>

#include "host/dos_error.h"
#include "stop/report_codes.h"

namespace morvelti {

namespace {

using namespace host;

// Device failures give the same code whatever the operation; the rest
// depends on what was being done.
//                                open read    read  open write   write  closing
constexpr DosErrorRow kTable[] = {
    {kDosWriteProtected, {kPermissionDenied, kPermissionDenied, kPermissionDenied,
                          kPermissionDenied, kPermissionDenied}},
    {kDosBadUnit, {kDeviceUnavailable, kDeviceUnavailable, kDeviceUnavailable,
                   kDeviceUnavailable, kDeviceUnavailable}},
    {kDosNotReady, {kDiskNotReady, kDiskNotReady, kDiskNotReady, kDiskNotReady, kDiskNotReady}},
    {kDosUnknownMedia, {kDiskMediaError, kDiskMediaError, kDiskMediaError, kDiskMediaError,
                        kDiskMediaError}},
    {kDosWriteFault, {kDeviceFault, kDeviceFault, kDeviceFault, kDeviceFault, kDeviceFault}},
    {kDosBadCommand, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                      kDeviceIoError}},
    {kDosCrcError, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                    kDeviceIoError}},
    {kDosBadRequestLength, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                            kDeviceIoError}},
    {kDosSeekError, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                     kDeviceIoError}},
    {kDosSectorNotFound, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                          kDeviceIoError}},
    {kDosOutOfPaper, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                      kDeviceIoError}},
    {kDosReadFault, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                     kDeviceIoError}},
    {kDosGeneralFailure, {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError,
                          kDeviceIoError}},
    {kDosNotEnoughMemory, {kOutOfMemory, kOutOfMemory, kOutOfMemory, kOutOfMemory,
                           kOutOfMemory}},
    {kDosSharingViolation, {kPermissionDenied, kPermissionDenied, kPermissionDenied,
                            kPermissionDenied, kPathFileAccessError}},
    {kDosLockViolation, {kPermissionDenied, kPermissionDenied, kPermissionDenied,
                         kPermissionDenied, kPathFileAccessError}},
    {kDosAccessDenied, {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError,
                        kPathFileAccessError, kPathFileAccessError}},
    {kDosFileNotFound, {kFileNotFound, kPathFileAccessError, kPathNotFound,
                        kPathFileAccessError, kPathFileAccessError}},
    {kDosPathNotFound, {kFileNotFound, kPathFileAccessError, kPathNotFound,
                        kPathFileAccessError, kPathFileAccessError}},
    {kDosInvalidName, {kFileNotFound, kPathFileAccessError, kBadFileName,
                       kPathFileAccessError, kPathFileAccessError}},
    {kDosNameTooLong, {kFileNotFound, kPathFileAccessError, kBadFileName,
                       kPathFileAccessError, kPathFileAccessError}},
    {kDosNoHandles, {kFileNotFound, kPathFileAccessError, kTooManyFiles, kTooManyFiles,
                     kPathFileAccessError}},
    {kDosCannotMake, {kFileNotFound, kPathFileAccessError, kTooManyFiles, kTooManyFiles,
                      kPathFileAccessError}},
    {kDosHandleDiskFull, {kFileNotFound, kPathFileAccessError, kPathFileAccessError,
                          kDiskFull, kPathFileAccessError}},
    // Any other error: a configuration that cannot be opened is not found;
    // anything else is refused access.
    {kDosOk, {kFileNotFound, kPathFileAccessError, kPathFileAccessError,
              kPathFileAccessError, kPathFileAccessError}},
};

}  // namespace

ErrorCode ReportCodeFor(FileOperation operation, host::DosError dos_error) {
  const DosErrorRow* row = std::begin(kTable);
  while (row + 1 != std::end(kTable) && row->dos_error != dos_error) ++row;
  return row->codes[static_cast<int>(operation)];
}

// The span points at static storage, so it stays valid after the call.
std::span<const DosErrorRow> DosErrorTable() { return kTable; }

}  // namespace morvelti
