#pragma once

namespace morvelti::host {

// What the host file layer reports: the error numbers of DOS itself.
// 0 is success. A write that takes fewer bytes than it was given is not an
// error number; it is reported through the count of bytes written.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosNoHandles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosNoMoreFiles = 18,  // a directory search found no (further) match
  kDosWriteProtected = 19,
  kDosBadUnit = 20,
  kDosNotReady = 21,
  kDosBadCommand = 22,
  kDosCrcError = 23,
  kDosBadRequestLength = 24,
  kDosSeekError = 25,
  kDosUnknownMedia = 26,
  kDosSectorNotFound = 27,
  kDosOutOfPaper = 28,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosHandleDiskFull = 39,
  kDosCannotMake = 82,       // no room for a new directory entry
  kDosInvalidName = 123,
  kDosNameTooLong = 206,
};

}  // namespace morvelti::host
