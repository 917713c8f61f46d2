// ProbePath over the POSIX host on a real directory tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "areas/path_probe.h"
#include "host/posix/files.h"
#include "host/posix_win32/dos_files.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;

// ProbePath on a real directory tree.
class ProbePathTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the Xs in the string's own buffer and returns a pointer to it, so templ must
  // be writable; root_ keeps its own copy. The drive table is empty, which is why "Q:\AREA1" below
  // is a path not found.
  ProbePathTest() : files_(host_, host::DriveTable{}) {
    std::string templ = (fs::temp_directory_path() / "probe-XXXXXX").string();
    root_ = mkdtemp(templ.data());
  }
  // The tests take permissions away, and the entries of a directory without owner write cannot be
  // deleted, so the owner's rights come back before remove_all. The error_code overloads keep the
  // destructor from throwing.
  ~ProbePathTest() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                      ignored);
    fs::remove_all(root_, ignored);
  }

  void MakeFile(const fs::path& path) { std::ofstream(path) << "x"; }

  short Probe(const std::string& path) {
    // ProbePath gives -1 to 15, so a result it failed to set would show as 99.
    short result = 99;
    ProbePath(files_, path, result);
    return result;
  }

  fs::path root_;
  // Must stay before files_, which is built on it and is destroyed first.
  host::PosixHostFiles host_;
  host::DosFiles files_;
};

TEST_F(ProbePathTest, TellsFilesDirectoriesAndMissingPathsApart) {
  fs::create_directory(root_ / "AREA1");
  MakeFile(root_ / "AREA2");
  fs::create_directory(root_ / "RO");
  fs::permissions(root_ / "RO", fs::perms::owner_write, fs::perm_options::remove);
  fs::create_directory(root_ / ".hidden");  // attribute bits 0x12
  fs::create_directory(root_ / ".hidro");
  // Without owner write the hidden directory is read-only too: 0x12 becomes 0x13, whose low four
  // bits are 3. So 2 and 3 below are attribute bits of directories that exist, though they equal
  // the two "not found" values.
  fs::permissions(root_ / ".hidro", fs::perms::owner_write,
                  fs::perm_options::remove);
  const std::string base = root_.string() + "\\";

  struct Case {
    std::string path;
    short result;
  } cases[] = {
      {base + "AREA1", kProbeDirectory},
      {base + "AREA2", kProbeReadableFile},
      {base + "AREA3", kProbeFileNotFound},
      {base + "AREA3\\AREA1", kProbePathNotFound},
      {base + "AREA2\\AREA1", kProbePathNotFound},  // a file on the way
      {base + "RO", 1},
      {base + ".hidden", 2},
      {base + ".hidro", 3},
      // Names without regard to case, either separator.
      {base + "area1", kProbeDirectory},
      {root_.string() + "/Area2", kProbeReadableFile},
      // A NUL byte ends the path.
      {base + "AREA1" + std::string(1, '\0') + "XYZ", kProbeDirectory},
      {"Q:\\AREA1", kProbePathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(Probe(c.path), c.result) << c.path;
}

TEST_F(ProbePathTest, AFileThatDoesNotOpenGivesItsAttributeBits) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens every file";
  MakeFile(root_ / "LOCKED");
  // Write permission alone stops the open for reading but does not make the file read-only, so bit
  // 0 stays clear. LOCKEDRO, with no permission at all, has it set and gives 1.
  fs::permissions(root_ / "LOCKED", fs::perms::owner_write);
  MakeFile(root_ / "LOCKEDRO");
  fs::permissions(root_ / "LOCKEDRO", fs::perms::none);
  EXPECT_EQ(Probe(root_.string() + "\\LOCKED"), 0);
  EXPECT_EQ(Probe(root_.string() + "\\LOCKEDRO"), 1);
}

TEST_F(ProbePathTest, ProbesPathsLongerThanSixtyThreeBytesWhole) {
  // A BasePath of 58 bytes: "AREA10" makes the path 64 bytes, and its first
  // 63 bytes name AREA1.
  std::string base = root_.string() + "\\";
  // Keeps the unsigned subtraction below from wrapping: a base of 49 bytes leaves a filler of 58 -
  // 49 - 1 = 8, the 1 being its separator.
  ASSERT_LT(base.size(), 50u);
  const std::string filler(58 - base.size() - 1, 'B');
  fs::create_directory(root_ / filler);
  base += filler + "\\";
  ASSERT_EQ(base.size(), 58u);
  fs::create_directory(root_ / filler / "AREA1");

  // Cut to 63 bytes, this path would name the directory AREA1 and give 0 instead of 2.
  EXPECT_EQ(Probe(base + "AREA10"), kProbeFileNotFound);
  EXPECT_EQ(Probe(base + "AREA1"), kProbeDirectory);

  fs::path deep = root_ / std::string(100, 'L') / "AREA1";
  fs::create_directories(deep);
  EXPECT_EQ(Probe(deep.string()), kProbeDirectory);
}

}  // namespace
}  // namespace morvelti
