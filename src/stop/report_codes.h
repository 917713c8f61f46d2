#pragma once

#include <string_view>

namespace morvelti {

// Error codes of the failure report. Only the message is ever shown.
enum ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The longest text the system holds, in bytes.
inline constexpr std::size_t kMaxTextLength = 32767;

// The message of a code; "Unprintable error" for a code without one.
std::string_view ErrorMessage(int code);

}  // namespace morvelti
