#include "run/device_errors.h"

#include <gtest/gtest.h>

#include "host/dos_error.h"
#include "run/error_codes.h"

namespace morvelti {
namespace {

// Every error a DOS critical error handler can be told (19 + the device's
// code 0 to 12) has the report of a device failure.
TEST(DeviceErrors, EachCriticalErrorHasTheReportOfItsFailure) {
  struct Case {
    int dos_error;
    std::string_view message;
  };
  const Case cases[] = {
      {19, "Permission denied"},   // write-protected disk
      {20, "Device unavailable"},  // unknown unit
      {21, "Disk not ready"},
      {22, "Device I/O error"},    // unknown command
      {23, "Device I/O error"},    // CRC (data) error
      {24, "Device I/O error"},    // bad request length
      {25, "Device I/O error"},    // seek error
      {26, "Disk-media error"},    // unknown medium
      {27, "Device I/O error"},    // sector not found
      {28, "Device I/O error"},    // out of paper
      {29, "Device fault"},        // write fault
      {30, "Device I/O error"},    // read fault
      {31, "Device I/O error"},    // general failure
  };
  for (const Case& c : cases) {
    std::optional<int> code = DeviceErrorCode(c.dos_error);
    ASSERT_TRUE(code.has_value()) << "DOS error " << c.dos_error;
    EXPECT_EQ(ErrorMessage(*code), c.message) << "DOS error " << c.dos_error;
  }
  EXPECT_FALSE(DeviceErrorCode(host::kDosAccessDenied).has_value());
  EXPECT_FALSE(DeviceErrorCode(host::kDosSharingViolation).has_value());
}

}  // namespace
}  // namespace morvelti
