#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvelti {

// Error codes of the failure report. Only the message is ever shown. A
// type of its own: a DOS error (host::DosError) becomes one only through
// ReportCodeFor, and neither passes for a plain number.
enum class ErrorCode : std::uint8_t {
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
using enum ErrorCode;

// The longest text the system holds, in bytes.
inline constexpr std::size_t kMaxTextLength = 32767;

// The message of a code; "Unprintable error" for a code without one.
std::string_view ErrorMessage(ErrorCode code);

}  // namespace morvelti
