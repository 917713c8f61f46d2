// Header files written through the POSIX host on a real directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "../tests/support/temp_dir.h"
#include "headers/header_file.h"
#include "headers/header_file_testing.h"
#include "host/dos_emulation/dos_files.h"
#include "host/posix/host_files.h"
#include "run/error_stop.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using header_file_testing::Header;
using header_file_testing::kPassOne;
using header_file_testing::Write;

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

}  // namespace
}  // namespace morvelti
