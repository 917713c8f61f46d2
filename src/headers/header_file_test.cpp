#include "headers/header_file.h"
#include "headers/header_file_testing.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/dos_error.h"
#include "host/fake/files.h"
#include "host/posix_win32/dos_files.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

using host::FakeHostFiles;

using header_file_testing::Header;
using header_file_testing::kPassOne;
using header_file_testing::Write;

TEST(HeaderFilePath, BadFileNamesAreRefusedBeforeTheHostSeesThem) {
  struct Case {
    std::string path;
    bool valid;
  } cases[] = {
      {"C:\\EZY\\AREA1\\FL00001.ASC", true},
      {"c:/ezy/AREA1\\FL00001.ASC", true},
      {"EZY\\AREA1\\FL00001.ASC", true},
      {"C:\\EZ:Y\\FL00001.ASC", false},
      {"1:\\EZY\\FL00001.ASC", false},
      {std::string("C:\\E\x01Y\\FL00001.ASC"), false},
      {std::string("C:\\E\x1BY\\FL00001.ASC"), false},
      {std::string(117, 'a') + "FL00001.ASC" + "\\", true},   // 129 bytes
      {std::string(118, 'a') + "FL00001.ASC" + "\\", false},  // 130 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidHeaderPath(c.path), c.valid) << c.path;
  for (char forbidden : std::string("\"+,;<=>[]|*?"))
    EXPECT_FALSE(IsValidHeaderPath(std::string("C:\\A") + forbidden + "\\FL00001.ASC"))
        << forbidden;

  FakeHostFiles fake;
  host::DosFiles files(fake, {});
  RunControl run(files);
  EXPECT_EQ(Write(run, "A+B\\FL00001.ASC"), std::make_pair(kBadFileName, 1000));
  EXPECT_EQ(fake.Count(FakeHostFiles::Call::kCreate), 0);
}

// The 129 bytes hold for the path once completed with the current
// directory: a relative path of 21 bytes, after a directory of 107 or 108
// bytes and a separator.
TEST(HeaderFilePath, ARelativePathIsMeasuredWithTheCurrentDirectory) {
  struct Case {
    std::size_t current;  // bytes of the current directory
    ErrorCode code;
  } cases[] = {{107, ErrorCode{}}, {108, kBadFileName}};
  for (const Case& c : cases) {
    FakeHostFiles fake;
    fake.current_directory = "/" + std::string(c.current - 1, 'c');
    fake.AddDirectory("EZY");
    fake.AddDirectory("EZY/AREA1");
    host::DosFiles files(fake, {});
    RunControl run(files);
    EXPECT_EQ(Write(run, "EZY\\AREA1\\FL00001.ASC"),
              std::make_pair(c.code, c.code != ErrorCode{} ? 1000 : 0))
        << c.current;
  }
}

// Every failure leaves the old file as it was and no temporary file behind.
TEST(HeaderFileFailures, LeaveTheOldFileAndNoTemporaryFile) {
  using Call = FakeHostFiles::Call;
  struct Case {
    Call call;
    host::DosError dos_error;
    ErrorCode code;
    int label;
  } cases[] = {
      {Call::kStat, host::kDosPathNotFound, kPathNotFound, 1000},
      {Call::kCheckWritable, host::kDosSharingViolation, kPermissionDenied, 1000},
      {Call::kCheckWritable, host::kDosLockViolation, kPermissionDenied, 1000},
      {Call::kCreate, host::kDosAccessDenied, kPathFileAccessError, 1000},
      {Call::kCreate, host::kDosSharingViolation, kPermissionDenied, 1000},
      {Call::kCreate, host::kDosNoHandles, kTooManyFiles, 1000},
      {Call::kCreate, host::kDosCannotMake, kTooManyFiles, 1000},
      {Call::kCreate, host::kDosNameTooLong, kBadFileName, 1000},
      {Call::kCreate, host::kDosWriteProtected, kPermissionDenied, 1000},
      {Call::kCreate, host::kDosNotReady, kDiskNotReady, 1000},
      {Call::kWrite, host::kDosWriteFault, kDeviceFault, 1200},
      {Call::kWrite, host::kDosGeneralFailure, kDeviceIoError, 1200},
      {Call::kWrite, host::kDosBadUnit, kDeviceUnavailable, 1200},
      {Call::kWrite, host::kDosUnknownMedia, kDiskMediaError, 1200},
      {Call::kClose, host::kDosHandleDiskFull, kDiskFull, 1200},
      {Call::kClose, host::kDosWriteFault, kDeviceFault, 1200},
      {Call::kRename, host::kDosAccessDenied, kPathFileAccessError, 1200},
      {Call::kRename, host::kDosCrcError, kDeviceIoError, 1200},
  };
  for (const Case& c : cases) {
    FakeHostFiles fake;
    fake.AddDirectory("AREA1");
    fake.AddFile("AREA1/FL00001.ASC", "old bytes", 0640);
    fake.Fail(c.call, c.dos_error);
    host::DosFiles files(fake, {});
    RunControl run(files);
    EXPECT_EQ(Write(run, "AREA1\\FL00001.ASC"), std::make_pair(c.code, c.label))
        << "call " << static_cast<int>(c.call) << " error " << c.dos_error.number();
    EXPECT_EQ(fake.Find("AREA1/FL00001.ASC")->data, "old bytes");
    EXPECT_EQ(fake.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}))
        << "call " << static_cast<int>(c.call) << " error " << c.dos_error.number();
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

TEST(HeaderFileFailures, ShortWriteIsDiskFull) {
  FakeHostFiles fake;
  fake.AddFile("FL00101.ASC", "old bytes");
  fake.SetFreeSpace(10);
  host::DosFiles files(fake, {});
  RunControl run(files);
  if (std::optional<Stop> stop = StopOf([&] {
        WriteHeaderFile(run, "FL00101.ASC", Header(), {3000, 3200});
        FAIL() << "wrote more than the disk takes";
      })) {
    EXPECT_EQ(stop->code, kDiskFull);
    EXPECT_EQ(run.line_label(), 3200);
  }
  EXPECT_EQ(fake.Find("FL00101.ASC")->data, "old bytes");
  EXPECT_EQ(fake.Names(), std::vector<std::string>{"FL00101.ASC"});
}

}  // namespace
}  // namespace morvelti
