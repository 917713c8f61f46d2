#include "headers/header_file.h"
#include "headers/header_file_testing.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/fake/files.h"
#include "host/posix_win32/dos_files.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

using host::FakeDosFiles;
using Call = FakeDosFiles::Call;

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

  FakeDosFiles disk;
  RunControl run(disk);
  EXPECT_EQ(Write(run, "A+B\\FL00001.ASC"), std::make_pair(kBadFileName, 1000));
  EXPECT_EQ(disk.Count(Call::kBegin), 0);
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
    FakeDosFiles disk;
    disk.SetCurrentDirectory("C:\\" + std::string(c.current - 3, 'C'));
    disk.AddDirectory("EZY");
    disk.AddDirectory("EZY\\AREA1");
    RunControl run(disk);
    EXPECT_EQ(Write(run, "EZY\\AREA1\\FL00001.ASC"),
              std::make_pair(c.code, c.code != ErrorCode{} ? 1000 : 0))
        << c.current;
  }
}

// Every failure leaves the old file as it was and no temporary file behind.
TEST(HeaderFileFailures, LeaveTheOldFileAndNoTemporaryFile) {
  struct Case {
    Call call;
    host::DosError dos_error;
    ErrorCode code;
    int label;
  } cases[] = {
      {Call::kBegin, host::kDosPathNotFound, kPathNotFound, 1000},
      {Call::kBegin, host::kDosSharingViolation, kPermissionDenied, 1000},
      {Call::kBegin, host::kDosLockViolation, kPermissionDenied, 1000},
      {Call::kBegin, host::kDosAccessDenied, kPathFileAccessError, 1000},
      {Call::kBegin, host::kDosNoHandles, kTooManyFiles, 1000},
      {Call::kBegin, host::kDosCannotMake, kTooManyFiles, 1000},
      {Call::kBegin, host::kDosNameTooLong, kBadFileName, 1000},
      {Call::kBegin, host::kDosWriteProtected, kPermissionDenied, 1000},
      {Call::kBegin, host::kDosNotReady, kDiskNotReady, 1000},
      {Call::kWrite, host::kDosWriteFault, kDeviceFault, 1200},
      {Call::kWrite, host::kDosGeneralFailure, kDeviceIoError, 1200},
      {Call::kWrite, host::kDosBadUnit, kDeviceUnavailable, 1200},
      {Call::kWrite, host::kDosUnknownMedia, kDiskMediaError, 1200},
      {Call::kInstall, host::kDosHandleDiskFull, kDiskFull, 1200},
      {Call::kInstall, host::kDosWriteFault, kDeviceFault, 1200},
      {Call::kInstall, host::kDosAccessDenied, kPathFileAccessError, 1200},
      {Call::kInstall, host::kDosCrcError, kDeviceIoError, 1200},
  };
  for (const Case& c : cases) {
    FakeDosFiles disk;
    disk.AddDirectory("AREA1");
    disk.AddFile("AREA1\\FL00001.ASC", "old bytes");
    disk.Fail(c.call, c.dos_error);
    RunControl run(disk);
    EXPECT_EQ(Write(run, "AREA1\\FL00001.ASC"), std::make_pair(c.code, c.label))
        << "call " << static_cast<int>(c.call) << " error " << c.dos_error.number();
    EXPECT_EQ(disk.Find("AREA1\\FL00001.ASC")->data, "old bytes");
    EXPECT_EQ(disk.Names(), (std::vector<std::string>{"AREA1", "AREA1\\FL00001.ASC"}))
        << "call " << static_cast<int>(c.call) << " error " << c.dos_error.number();
    EXPECT_EQ(disk.OpenTemporaries(), 0u);
  }
}

TEST(HeaderFileFailures, ShortWriteIsDiskFull) {
  FakeDosFiles disk;
  disk.AddFile("FL00101.ASC", "old bytes");
  disk.SetFreeSpace(10);
  RunControl run(disk);
  if (std::optional<Stop> stop = StopOf([&] {
        WriteHeaderFile(run, "FL00101.ASC", Header(), {3000, 3200});
        FAIL() << "wrote more than the disk takes";
      })) {
    EXPECT_EQ(stop->code, kDiskFull);
    EXPECT_EQ(run.line_label(), 3200);
  }
  EXPECT_EQ(disk.Find("FL00101.ASC")->data, "old bytes");
  EXPECT_EQ(disk.Names(), std::vector<std::string>{"FL00101.ASC"});
  EXPECT_EQ(disk.OpenTemporaries(), 0u);
}

// A header file written in place (its owner and group may not be given to
// a new file) stops the run as a temporary file does, with the same
// report; with no temporary file to drop, what the failure left of its
// writing stays: at worst the new bytes over the old.
TEST(HeaderFileInPlace, AFailureGivesTheReportOfAReplacementAndAtWorstAMix) {
  using HostCall = host::FakeHostFiles::Call;
  const std::string header = Header().file_bytes.Copy();  // 24 bytes
  const std::string old_bytes(30, 'o');
  struct Case {
    const char* what;
    std::optional<HostCall> call;
    host::DosError dos_error;
    std::optional<std::size_t> free_space;
    std::string old_file;
    ErrorCode code;
    int label;
    std::string left;
  } cases[] = {
      {"refused in place", HostCall::kOpenInPlace, host::kDosAccessDenied, {}, old_bytes,
       kPathFileAccessError, 1000, old_bytes},
      {"a write that fails", HostCall::kWrite, host::kDosWriteFault, {}, old_bytes, kDeviceFault,
       1200, old_bytes},
      {"a disk too full for the longer file", {}, host::kDosOk, 10, "old bytes", kDiskFull, 1200,
       header.substr(0, 19)},
      {"a cut that fails", HostCall::kCutTo, host::kDosWriteFault, {}, old_bytes, kDeviceFault,
       1200, header + old_bytes.substr(header.size())},
      {"a sync that fails", HostCall::kSync, host::kDosHandleDiskFull, {}, old_bytes, kDiskFull,
       1200, header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::FakeHostFiles host;
    host.process_owner = host::FileOwner{1000, 1000};
    host.AddDirectory("AREA1");
    host.AddFile("AREA1/FL00001.ASC", c.old_file);
    host.SetOwner("AREA1/FL00001.ASC", host::FileOwner{2000, 2000});
    if (c.call) host.Fail(*c.call, c.dos_error, "FL00001.ASC");
    if (c.free_space) host.SetFreeSpace(*c.free_space);
    host::DosFiles files(host, {});
    RunControl run(files);
    EXPECT_EQ(Write(run, "AREA1\\FL00001.ASC"), std::make_pair(c.code, c.label));
    EXPECT_EQ(host.Find("AREA1/FL00001.ASC")->data, c.left);
    EXPECT_EQ(host.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}));
    EXPECT_EQ(host.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace morvelti
