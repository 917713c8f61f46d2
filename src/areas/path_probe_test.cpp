#include "areas/path_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/dos_error.h"
#include "host/dos_names.h"
#include "host/fake_host_files.h"
#include "host/posix_host_files.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using host::FakeHostFiles;
using Call = FakeHostFiles::Call;

// CountFiles on the in-memory host.
class CountFilesTest : public ::testing::Test {
 protected:
  CountFilesTest() : files_(host_, host::DriveTable{}) {}

  short Count(std::string_view pattern, short attribute = 0) {
    return CountFiles(files_, pattern, attribute);
  }

  FakeHostFiles host_;
  host::DosFiles files_;
};

TEST_F(CountFilesTest, CountsOrdinaryMatchingFilesOfTheSixFileExample) {
  host_.AddDirectory("BOARD");
  host_.AddDirectory("BOARD/AREA1");
  for (const char* name : {"FLT.BBS", "FLT1.BBS", "FLTABCDE.BBS", "flt2.bbs",
                           "FLT3.BB", "XFLT4.BBS"})
    host_.AddFile(std::string("BOARD/AREA1/") + name, "");
  host_.AddDevice("BOARD/AREA1/FLT5.BBS");  // system
  host_.AddFile("BOARD/AREA1/FLT6.BBS", "", 0444);
  host_.AddDirectory("BOARD/AREA1/FLT7.BBS");
  host_.AddFile("BOARD/AREA1/FLTLONGNAME.BBS", "");  // no 8.3 form
  host_.AddFile("BOARD/AREA1/.FLT8.BBS", "");

  short attribute = 0;
  EXPECT_EQ(CountFiles(files_, "BOARD\\AREA1\\FLT*.BBS", attribute), 5);
  EXPECT_EQ(attribute, 0);
  // With the system bit the device counts as well.
  EXPECT_EQ(Count("BOARD\\AREA1\\FLT*.BBS", host::kAttrSystem), 6);
}

TEST_F(CountFilesTest, FindsTheDirectoryWhateverItsCaseAndSeparators) {
  host_.AddDirectory("Board");
  host_.AddDirectory("Board/area1");
  host_.AddFile("Board/area1/Flt1.bbs", "");
  host_.AddFile("FLT9.BBS", "");

  EXPECT_EQ(Count("BOARD\\AREA1\\FLT*.BBS"), 1);
  EXPECT_EQ(Count("board/Area1/FLT*.BBS"), 1);
  EXPECT_EQ(Count("FLT*.BBS"), 1);  // the current directory
}

TEST_F(CountFilesTest, CountsNothingWhenTheSearchFindsNothing) {
  host_.AddDirectory("EMPTY");
  host_.AddDirectory("OTHER");
  host_.AddFile("OTHER/FLT1.TXT", "");
  host_.AddDirectory("FAILS");
  host_.AddFile("FAILS/FLT1.BBS", "");
  host_.Fail(Call::kList, host::kDosNotReady, "FAILS");

  EXPECT_EQ(Count("MISSING\\FLT*.BBS"), 0);
  EXPECT_EQ(Count("EMPTY\\FLT*.BBS"), 0);
  EXPECT_EQ(Count("OTHER\\FLT*.BBS"), 0);
  EXPECT_EQ(Count("OTHER\\"), 0);
  EXPECT_EQ(Count("Q:\\FLT*.BBS"), 0);  // no such drive
  EXPECT_EQ(Count("FAILS\\FLT*.BBS"), 0);
}

TEST_F(CountFilesTest, SearchesTheWholePatternUpToANulByte) {
  // A 50-byte directory path makes "FLT*.BBS" end past byte 63; cut there
  // the pattern would be "FLT*.BB".
  const std::string base(49, 'D');
  host_.AddDirectory(base);
  host_.AddDirectory(base + "/AREA1");
  host_.AddFile(base + "/AREA1/FLT1.BBS", "");
  host_.AddFile(base + "/AREA1/FLT2.BB", "");
  host_.AddFile(base + "/AREA1/FLT3.BB", "");
  const std::string pattern = base + "\\AREA1\\FLT*.BBS";
  ASSERT_EQ(pattern.size(), 64u);

  EXPECT_EQ(Count(pattern), 1);
  EXPECT_EQ(Count(base + "\\AREA1\\FLT*.BB" + std::string(1, '\0') + "S"), 2);
}

TEST_F(CountFilesTest, ListsTheDirectoryOnceWithoutAHostCallPerEntry) {
  host_.AddDirectory("AREA1");
  for (int i = 0; i < 50; ++i)
    host_.AddFile("AREA1/FLT" + std::to_string(i) + ".BBS", "");
  int lists = host_.Count(Call::kList);
  int stats = host_.Count(Call::kStat);
  int opens = host_.Count(Call::kOpenRead);

  EXPECT_EQ(Count("AREA1\\FLT*.BBS"), 50);
  // One listing of the area directory, one of the current directory for
  // the lookup of "AREA1".
  EXPECT_LE(host_.Count(Call::kList) - lists, 2);
  EXPECT_EQ(host_.Count(Call::kStat), stats);
  EXPECT_EQ(host_.Count(Call::kOpenRead), opens);
}

TEST_F(CountFilesTest, MoreMatchesThanFitGiveTheLargestCount) {
  host_.AddDirectory("BIG");
  for (int i = 0; i < 32768; ++i)
    host_.AddFile("BIG/FLT" + std::to_string(i) + ".BBS", "");
  EXPECT_EQ(Count("BIG\\FLT*.BBS"), 32767);
}

TEST(ProbePathFakeTest, AnythingThatDoesNotOpenGivesItsLowBits) {
  FakeHostFiles host;
  host::DosFiles files(host, host::DriveTable{});
  host.AddFile("WRONLY", "", 0200);        // archive: bits 0x20
  host.AddFile("NOACCESS", "", 0000);      // archive and read-only
  host.AddFile("SHARED", "");
  host.Fail(Call::kOpenRead, host::kDosSharingViolation, "SHARED");
  host.AddDirectory("NOTREADY");
  host.Fail(Call::kOpenRead, host::kDosNotReady, "NOTREADY");
  host.Fail(Call::kStat, host::kDosNotReady, "NOTREADY");  // 21
  host.AddDevice("CON");

  struct Case {
    const char* path;
    short result;
  } cases[] = {
      {"WRONLY", 0}, {"NOACCESS", 1}, {"SHARED", 0}, {"NOTREADY", 5},
      {"CON", -1},  // a device that opens for reading
  };
  for (const Case& c : cases) {
    short result = 99;
    ProbePath(files, c.path, result);
    EXPECT_EQ(result, c.result) << c.path;
  }
  EXPECT_EQ(host.OpenHandles(), 0);
}

// ProbePath on a real directory tree.
class ProbePathTest : public ::testing::Test {
 protected:
  ProbePathTest() : files_(host_, host::DriveTable{}) {
    std::string templ = (fs::temp_directory_path() / "probe-XXXXXX").string();
    root_ = mkdtemp(templ.data());
  }
  ~ProbePathTest() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                      ignored);
    fs::remove_all(root_, ignored);
  }

  void MakeFile(const fs::path& path) { std::ofstream(path) << "x"; }

  short Probe(const std::string& path) {
    short result = 99;
    ProbePath(files_, path, result);
    return result;
  }

  fs::path root_;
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
  ASSERT_LT(base.size(), 50u);
  const std::string filler(58 - base.size() - 1, 'B');
  fs::create_directory(root_ / filler);
  base += filler + "\\";
  ASSERT_EQ(base.size(), 58u);
  fs::create_directory(root_ / filler / "AREA1");

  EXPECT_EQ(Probe(base + "AREA10"), kProbeFileNotFound);
  EXPECT_EQ(Probe(base + "AREA1"), kProbeDirectory);

  fs::path deep = root_ / std::string(100, 'L') / "AREA1";
  fs::create_directories(deep);
  EXPECT_EQ(Probe(deep.string()), kProbeDirectory);
}

}  // namespace
}  // namespace morvelti
