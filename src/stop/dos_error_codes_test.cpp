#include "stop/dos_error_codes.h"

#include <gtest/gtest.h>

#include <set>

#include "host/dos_error.h"
#include "stop/report_codes.h"

namespace morvelti {
namespace {

constexpr FileOperation kOperations[] = {
    FileOperation::kOpenForReading, FileOperation::kReading, FileOperation::kOpenForWriting,
    FileOperation::kWriting, FileOperation::kClosing};

TEST(DosErrorTable, EveryRowGivesAPrintableCodeForEveryOperation) {
  std::set<int> seen;
  for (const DosErrorRow& row : DosErrorTable()) {
    const int number = row.dos_error.number();
    EXPECT_TRUE(seen.insert(number).second) << "error " << number << " twice";
    for (FileOperation operation : kOperations) {
      const ErrorCode code = ReportCodeFor(operation, row.dos_error);
      EXPECT_EQ(code, row.codes[static_cast<int>(operation)]);
      EXPECT_NE(ErrorMessage(code), "Unprintable error")
          << "error " << number << ", operation " << static_cast<int>(operation);
    }
  }
  EXPECT_EQ(DosErrorTable().back().dos_error, host::kDosOk) << "the fallback row is last";
}

// Every error a DOS critical error handler can be told (19 + the device's
// code 0 to 12), and memory that runs out, has the report of its failure
// whatever was being done.
TEST(DosErrorTable, DeviceFailuresDoNotDependOnTheOperation) {
  const struct {
    host::DosError dos_error;
    std::string_view message;
  } devices[] = {
      {host::DosError{19}, "Permission denied"},   // write-protected disk
      {host::DosError{20}, "Device unavailable"},  // unknown unit
      {host::DosError{21}, "Disk not ready"},
      {host::DosError{22}, "Device I/O error"},    // unknown command
      {host::DosError{23}, "Device I/O error"},    // CRC (data) error
      {host::DosError{24}, "Device I/O error"},    // bad request length
      {host::DosError{25}, "Device I/O error"},    // seek error
      {host::DosError{26}, "Disk-media error"},    // unknown medium
      {host::DosError{27}, "Device I/O error"},    // sector not found
      {host::DosError{28}, "Device I/O error"},    // out of paper
      {host::DosError{29}, "Device fault"},        // write fault
      {host::DosError{30}, "Device I/O error"},    // read fault
      {host::DosError{31}, "Device I/O error"},    // general failure
      {host::kDosNotEnoughMemory, "Out of memory"},
  };
  for (const auto& device : devices)
    for (FileOperation operation : kOperations)
      EXPECT_EQ(ErrorMessage(ReportCodeFor(operation, device.dos_error)), device.message)
          << "error " << device.dos_error.number() << ", operation " << static_cast<int>(operation);
}

// Where the operation decides: the same error reads differently when the
// configuration is opened, a header file is created, or data is written.
TEST(DosErrorTable, TheOperationDecidesTheRest) {
  const struct {
    FileOperation operation;
    host::DosError dos_error;
    ErrorCode code;
  } cases[] = {
      {FileOperation::kOpenForReading, host::kDosFileNotFound, kFileNotFound},
      {FileOperation::kOpenForReading, host::kDosAccessDenied, kPathFileAccessError},
      {FileOperation::kOpenForReading, host::kDosSharingViolation, kPermissionDenied},
      {FileOperation::kOpenForReading, host::DosError{0x7E}, kFileNotFound},  // no row: the fallback
      {FileOperation::kReading, host::kDosLockViolation, kPermissionDenied},
      {FileOperation::kReading, host::DosError{0x7E}, kPathFileAccessError},
      {FileOperation::kOpenForWriting, host::kDosPathNotFound, kPathNotFound},
      {FileOperation::kOpenForWriting, host::kDosInvalidName, kBadFileName},
      {FileOperation::kOpenForWriting, host::kDosCannotMake, kTooManyFiles},
      {FileOperation::kOpenForWriting, host::kDosHandleDiskFull, kPathFileAccessError},
      {FileOperation::kWriting, host::kDosHandleDiskFull, kDiskFull},
      {FileOperation::kWriting, host::kDosNoHandles, kTooManyFiles},
      {FileOperation::kWriting, host::kDosFileNotFound, kPathFileAccessError},
      {FileOperation::kClosing, host::kDosSharingViolation, kPathFileAccessError},
      {FileOperation::kClosing, host::kDosInvalidHandle, kPathFileAccessError},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReportCodeFor(c.operation, c.dos_error), c.code)
        << "error " << c.dos_error.number() << ", operation " << static_cast<int>(c.operation);
}

}  // namespace
}  // namespace morvelti
