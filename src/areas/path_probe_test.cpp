#include "areas/path_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/posix_win32/dos_names.h"

namespace morvelti {
namespace {

using host::FakeDosFiles;
using Call = FakeDosFiles::Call;

// CountFiles on the in-memory disk.
class CountFilesTest : public ::testing::Test {
 protected:
  short Count(std::string_view pattern, short attribute = 0) {
    return CountFiles(disk_, pattern, attribute);
  }

  FakeDosFiles disk_;
};

TEST_F(CountFilesTest, CountsOrdinaryMatchingFilesOfTheSixFileExample) {
  disk_.AddDirectory("BOARD");
  disk_.AddDirectory("BOARD\\AREA1");
  for (const char* name : {"FLT.BBS", "FLT1.BBS", "FLTABCDE.BBS", "flt2.bbs",
                           "FLT3.BB", "XFLT4.BBS"})
    disk_.AddFile(std::string("BOARD\\AREA1\\") + name, "", host::kAttrArchive);
  disk_.AddFile("BOARD\\AREA1\\FLT5.BBS", "", host::kAttrSystem);
  disk_.AddFile("BOARD\\AREA1\\FLT6.BBS", "", host::kAttrArchive | host::kAttrReadOnly);
  disk_.AddDirectory("BOARD\\AREA1\\FLT7.BBS");
  disk_.AddFile("BOARD\\AREA1\\FLT8.BBS", "", host::kAttrHidden);

  short attribute = 0;
  EXPECT_EQ(CountFiles(disk_, "BOARD\\AREA1\\FLT*.BBS", attribute), 5);
  EXPECT_EQ(attribute, 0);
  // With the system bit the system file counts as well.
  EXPECT_EQ(Count("BOARD\\AREA1\\FLT*.BBS", host::kAttrSystem), 6);
}

TEST_F(CountFilesTest, CountsNothingWhenTheSearchFindsNothing) {
  disk_.AddDirectory("EMPTY");
  disk_.AddDirectory("OTHER");
  disk_.AddFile("OTHER\\FLT1.TXT", "");
  disk_.AddDirectory("FAILS");
  disk_.AddFile("FAILS\\FLT1.BBS", "");
  disk_.Fail(Call::kCount, host::kDosNotReady, "FAILS");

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
  disk_.AddDirectory(base);
  disk_.AddDirectory(base + "\\AREA1");
  disk_.AddFile(base + "\\AREA1\\FLT1.BBS", "");
  disk_.AddFile(base + "\\AREA1\\FLT2.BB", "");
  disk_.AddFile(base + "\\AREA1\\FLT3.BB", "");
  const std::string pattern = base + "\\AREA1\\FLT*.BBS";
  ASSERT_EQ(pattern.size(), 64u);

  EXPECT_EQ(Count(pattern), 1);
  EXPECT_EQ(Count(base + "\\AREA1\\FLT*.BB" + std::string(1, '\0') + "S"), 2);
}

TEST_F(CountFilesTest, MoreMatchesThanFitGiveTheLargestCount) {
  disk_.AddDirectory("BIG");
  for (int i = 0; i < 32768; ++i)
    disk_.AddFile("BIG\\FLT" + std::to_string(i) + ".BBS", "");
  EXPECT_EQ(Count("BIG\\FLT*.BBS"), 32767);
}

TEST(ProbePathFakeTest, AnythingThatDoesNotOpenGivesItsLowBits) {
  FakeDosFiles disk;
  disk.AddFile("WRONLY", "", host::kAttrArchive);  // bits 0x20
  disk.Fail(Call::kOpen, host::kDosAccessDenied, "WRONLY");
  disk.AddFile("NOACCESS", "", host::kAttrArchive | host::kAttrReadOnly);
  disk.Fail(Call::kOpen, host::kDosAccessDenied, "NOACCESS");
  disk.AddFile("SHARED", "", host::kAttrArchive);
  disk.Fail(Call::kOpen, host::kDosSharingViolation, "SHARED");
  disk.AddDirectory("NOTREADY");
  disk.Fail(Call::kOpen, host::kDosNotReady, "NOTREADY");
  disk.Fail(Call::kAttributes, host::kDosNotReady, "NOTREADY");
  disk.AddFile("CON", "", host::kAttrSystem);

  struct Case {
    const char* path;
    short result;
  } cases[] = {
      {"WRONLY", 0}, {"NOACCESS", 1}, {"SHARED", 0}, {"NOTREADY", 5},
      {"CON", -1},  // opens for reading, whatever its attributes
  };
  for (const Case& c : cases) {
    short result = 99;
    ProbePath(disk, c.path, result);
    EXPECT_EQ(result, c.result) << c.path;
  }
  EXPECT_EQ(disk.OpenHandles(), 0u);
}

// Only a failure other than a missing path is told; the result is the same
// as without the telling.
TEST(ProbePathFakeTest, FailuresOtherThanAMissingPathAreTold) {
  FakeDosFiles disk;
  disk.AddDirectory("DIR");
  disk.AddDirectory("LOCKED");
  disk.Fail(Call::kOpen, host::kDosAccessDenied, "LOCKED");
  disk.Fail(Call::kAttributes, host::kDosAccessDenied, "LOCKED");
  disk.AddFile("NOHANDLE", "");
  disk.Fail(Call::kOpen, host::kDosNoHandles, "NOHANDLE");
  disk.AddFile("SHARED", "");
  disk.Fail(Call::kOpen, host::kDosSharingViolation, "SHARED");
  disk.AddDirectory("NOTREADY");
  disk.Fail(Call::kOpen, host::kDosNotReady, "NOTREADY");
  disk.Fail(Call::kAttributes, host::kDosNotReady, "NOTREADY");

  struct Case {
    const char* path;
    short result;
    const char* told;  // nullptr: nothing
  } cases[] = {
      {"MISSING", 2, nullptr},
      {"GONE\\AREA1", 3, nullptr},
      {"DIR", 0, nullptr},
      {"SHARED", 0, nullptr},
      {"LOCKED", 5, "cannot probe LOCKED: DOS error 5"},
      // Whether it is a file that opens is not known.
      {"NOHANDLE", 0, "cannot probe NOHANDLE: DOS error 4"},
      {"NOTREADY", 5, "cannot probe NOTREADY: DOS error 21"},
  };
  for (const Case& c : cases) {
    short result = 99;
    std::optional<LookupFailure> failure;
    ProbePath(disk, c.path, result, &failure);
    EXPECT_EQ(result, c.result) << c.path;
    if (c.told == nullptr) {
      EXPECT_FALSE(failure) << c.path << ": " << DescribeLookupFailure(*failure);
    } else {
      ASSERT_TRUE(failure) << c.path;
      EXPECT_EQ(DescribeLookupFailure(*failure), c.told);
    }
  }
}

TEST_F(CountFilesTest, DirectoryThatCannotBeListedIsToldAndCountsNothing) {
  disk_.AddDirectory("EMPTY");
  disk_.AddDirectory("LOCKED");
  disk_.AddFile("LOCKED\\FLT1.BBS", "");
  disk_.Fail(Call::kCount, host::kDosAccessDenied, "LOCKED");
  struct Case {
    const char* pattern;
    const char* told;
  } cases[] = {
      {"EMPTY\\FLT*.BBS", nullptr},
      {"MISSING\\FLT*.BBS", nullptr},
      {"LOCKED\\FLT*.BBS", "cannot search LOCKED\\: DOS error 5"},
  };
  for (const Case& c : cases) {
    std::optional<LookupFailure> failure;
    const short attribute = 0;
    EXPECT_EQ(CountFiles(disk_, c.pattern, attribute, &failure), 0) << c.pattern;
    if (c.told == nullptr) {
      EXPECT_FALSE(failure) << c.pattern;
    } else {
      ASSERT_TRUE(failure) << c.pattern;
      EXPECT_EQ(DescribeLookupFailure(*failure), c.told);
    }
  }
}

}  // namespace
}  // namespace morvelti
