#include "headers/header_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../tests/support/temp_dir.h"
#include "host/dos_error.h"
#include "host/fake_host_files.h"
#include "host/posix_host_files.h"
#include "run/error_stop.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using host::FakeHostFiles;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr HeaderFileLabels kPassOne{1000, 1200};

HeaderTemplate Header() {
  HeaderTemplate header;
  header.file_bytes = "line one\r\n\r\nline three\r\n";
  return header;
}

// Writes a header file; returns the stop's code and line label, or {0, 0}.
std::pair<int, int> Write(RunControl& run, const std::string& path) {
  try {
    WriteHeaderFile(run, path, Header(), kPassOne);
    return {0, 0};
  } catch (const StopRequest& stop) {
    run.CloseOpenFiles();
    return {stop.code, run.line_label()};
  }
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HeaderFileOnDisk : public testing::Test {
 protected:
  TempDir dir;
  host::PosixHostFiles posix;
  host::DosFiles files{posix, {}};
  RunControl run{files};
  std::string Path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(HeaderFileOnDisk, NewFileGetsOrdinaryPermissions) {
  mode_t old_mask = umask(022);
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(0, 0));
  umask(old_mask);
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), Header().file_bytes);
  EXPECT_EQ(fs::status(dir / "FL00001.ASC").permissions() & fs::perms::all,
            fs::perms(0644));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"FL00001.ASC"});
}

TEST_F(HeaderFileOnDisk, LongerOldFileIsReplacedWholeKeepingItsMode) {
  WriteFile(dir / "fl00001.asc", std::string(5000, 'o'));
  fs::permissions(dir / "fl00001.asc", fs::perms(0640));
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(0, 0));
  // Found without regard to case and replaced under its own name.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fl00001.asc"});
  EXPECT_EQ(ReadFile(dir / "fl00001.asc"), Header().file_bytes);
  EXPECT_EQ(fs::status(dir / "fl00001.asc").permissions() & fs::perms::all,
            fs::perms(0640));
}

TEST_F(HeaderFileOnDisk, ReadOnlyFileOrDirectoryIsAnAccessErrorAndUntouched) {
  WriteFile(dir / "FL00003.ASC", "old");
  fs::permissions(dir / "FL00003.ASC", fs::perms(0444));
  fs::create_directory(dir / "FL00004.ASC");
  EXPECT_EQ(Write(run, Path("FL00003.ASC")),
            std::make_pair(int{kPathFileAccessError}, 1000));
  EXPECT_EQ(Write(run, Path("FL00004.ASC")),
            std::make_pair(int{kPathFileAccessError}, 1000));
  EXPECT_EQ(ReadFile(dir / "FL00003.ASC"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "FL00004.ASC"));
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"FL00003.ASC", "FL00004.ASC"}));
}

TEST_F(HeaderFileOnDisk, SymlinkIsReplacedNotWrittenThrough) {
  WriteFile(dir / "elsewhere.txt", "keep me");
  fs::create_symlink(dir / "elsewhere.txt", dir / "FL00001.ASC");
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(0, 0));
  EXPECT_FALSE(fs::is_symlink(dir / "FL00001.ASC"));
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), Header().file_bytes);
  EXPECT_EQ(ReadFile(dir / "elsewhere.txt"), "keep me");
}

TEST_F(HeaderFileOnDisk, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(Write(run, Path("NOWHERE/FL00001.ASC")),
            std::make_pair(int{kPathNotFound}, 1000));
}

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
  EXPECT_EQ(Write(run, "A+B\\FL00001.ASC"), std::make_pair(int{kBadFileName}, 1000));
  EXPECT_EQ(fake.Count(FakeHostFiles::Call::kCreate), 0);
}

// Every failure leaves the old file as it was and no temporary file behind.
TEST(HeaderFileFailures, LeaveTheOldFileAndNoTemporaryFile) {
  using Call = FakeHostFiles::Call;
  struct Case {
    Call call;
    int dos_error;
    int code;
    int label;
  } cases[] = {
      {Call::kStat, host::kDosPathNotFound, kPathNotFound, 1000},
      {Call::kCreate, host::kDosAccessDenied, kPathFileAccessError, 1000},
      {Call::kCreate, host::kDosSharingViolation, kPermissionDenied, 1000},
      {Call::kCreate, host::kDosNoHandles, kTooManyFiles, 1000},
      {Call::kCreate, host::kDosCannotMake, kTooManyFiles, 1000},
      {Call::kCreate, host::kDosNameTooLong, kBadFileName, 1000},
      {Call::kCreate, host::kDosWriteProtected, kPermissionDenied, 1000},
      {Call::kCreate, host::kDosNotReady, kDiskNotReady, 1000},
      {Call::kSetMode, host::kDosAccessDenied, kPathFileAccessError, 1000},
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
        << "call " << static_cast<int>(c.call) << " error " << c.dos_error;
    EXPECT_EQ(fake.Find("AREA1/FL00001.ASC")->data, "old bytes");
    EXPECT_EQ(fake.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}))
        << "call " << static_cast<int>(c.call) << " error " << c.dos_error;
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

TEST(HeaderFileFailures, ShortWriteIsDiskFull) {
  FakeHostFiles fake;
  fake.AddFile("FL00101.ASC", "old bytes");
  fake.SetFreeSpace(10);
  host::DosFiles files(fake, {});
  RunControl run(files);
  try {
    WriteHeaderFile(run, "FL00101.ASC", Header(), {3000, 3200});
    FAIL() << "wrote more than the disk takes";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.code, kDiskFull);
    EXPECT_EQ(run.line_label(), 3200);
  }
  EXPECT_EQ(fake.Find("FL00101.ASC")->data, "old bytes");
  EXPECT_EQ(fake.Names(), std::vector<std::string>{"FL00101.ASC"});
}

}  // namespace
}  // namespace morvelti
