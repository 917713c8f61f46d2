/*
 * Runs ProbePath and CountFiles through DosFiles on an in-memory host, where entries, permission
 * bits, devices and failing calls are set up by hand. A test first adds its entries and registers
 * the failures by call and path, then compares the short result and, where asked for, the text of
 * the LookupFailure. The two are checked side by side because different situations share one
 * number. The host's call and handle counters show what a lookup costs and that it leaves nothing
 * open.
 */
#include "areas/path_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "host/dos_error.h"
#include "host/fake/files.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/dos_names.h"

namespace morvelti {
namespace {

using host::FakeHostFiles;
using Call = FakeHostFiles::Call;

// CountFiles on the in-memory host.
class CountFilesTest : public ::testing::Test {
 protected:
  CountFilesTest() : files_(host_, host::DriveTable{}) {}

  // With attribute 0 only ordinary files pass the filter, read-only ones included; system entries
  // and directories do not.
  short Count(std::string_view pattern, short attribute = 0) {
    return CountFiles(files_, pattern, attribute);
  }

  FakeHostFiles host_;
  host::DosFiles files_;
};

// The five are FLT.BBS, where "*" matches nothing, FLT1.BBS, FLTABCDE.BBS, flt2.bbs despite its
// case, and the read-only FLT6.BBS. FLT3.BB and XFLT4.BBS miss the pattern, and the directory
// FLT7.BBS does not pass the filter.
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
  // Lies outside Board, so a pattern without a directory must count this file alone, and the
  // patterns with one must not count it.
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
  // Matches the pattern, so the 0 for FAILS comes from the failed listing and not from an empty
  // directory.
  host_.AddFile("FAILS/FLT1.BBS", "");
  host_.Fail(Call::kList, host::kDosNotReady, "FAILS");

  EXPECT_EQ(Count("MISSING\\FLT*.BBS"), 0);
  EXPECT_EQ(Count("EMPTY\\FLT*.BBS"), 0);
  EXPECT_EQ(Count("OTHER\\FLT*.BBS"), 0);
  // Nothing follows the separator, so there is no name to match and the file in OTHER is not
  // counted.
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

  // The 64 bytes are 49 + 1 + 5 + 1 + 8. Whole, the pattern matches FLT1.BBS only; without its
  // last byte it would match the two .BB files. The next check asks for just that, with a NUL
  // after byte 63, and gets 2.
  EXPECT_EQ(Count(pattern), 1);
  EXPECT_EQ(Count(base + "\\AREA1\\FLT*.BB" + std::string(1, '\0') + "S"), 2);
}

TEST_F(CountFilesTest, ListsTheDirectoryOnceWithoutAHostCallPerEntry) {
  host_.AddDirectory("AREA1");
  for (int i = 0; i < 50; ++i)
    host_.AddFile("AREA1/FLT" + std::to_string(i) + ".BBS", "");
  // Taken after the setup, so that the differences below hold only the calls of the one count.
  int lists = host_.Count(Call::kList);
  int stats = host_.Count(Call::kStat);
  int opens = host_.Count(Call::kOpenRead);

  EXPECT_EQ(Count("AREA1\\FLT*.BBS"), 50);
  // One listing of the area directory, and one look at its path.
  EXPECT_EQ(host_.Count(Call::kList) - lists, 1);
  // A stat for each entry would make this 50 or more.
  EXPECT_EQ(host_.Count(Call::kStat) - stats, 1);
  EXPECT_EQ(host_.Count(Call::kOpenRead), opens);
}

TEST_F(CountFilesTest, MoreMatchesThanFitGiveTheLargestCount) {
  host_.AddDirectory("BIG");
  // One match more than a short can hold. The longest name, FLT32767.BBS, still has eight
  // characters before the dot, so each file has an 8.3 form and is counted.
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
  // Only the open fails; the attributes can still be read, and the low four bits of 0x20 are 0.
  host.Fail(Call::kOpenRead, host::kDosSharingViolation, "SHARED");
  host.AddDirectory("NOTREADY");
  host.Fail(Call::kOpenRead, host::kDosNotReady, "NOTREADY");
  host.Fail(Call::kStat, host::kDosNotReady, "NOTREADY");  // 21, for the open
  host.Fail(Call::kStat, host::kDosNotReady, "NOTREADY");  // and the attributes
  host.AddDevice("CON");

  struct Case {
    const char* path;
    // NOACCESS has attributes 0x21, which leave 1. For NOTREADY the attributes fail as well, so
    // the error number itself is cut to four bits: 21 is 16 + 5, which leaves 5.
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
  // CON was opened for reading, so the probe must have closed it again.
  EXPECT_EQ(host.OpenHandles(), 0);
}

// Only a failure other than a missing path is told; the result is the same
// as without the telling.
TEST(ProbePathFakeTest, FailuresOtherThanAMissingPathAreTold) {
  FakeHostFiles host;
  host::DosFiles files(host, host::DriveTable{});
  host.AddDirectory("DIR");
  host.AddDirectory("LOCKED");
  // Looked at twice: on the way to the open, and for its attributes.
  host.Fail(Call::kStat, host::kDosAccessDenied, "LOCKED");
  host.Fail(Call::kStat, host::kDosAccessDenied, "LOCKED");
  host.AddFile("NOHANDLE", "");
  host.Fail(Call::kOpenRead, host::kDosNoHandles, "NOHANDLE");
  host.AddFile("SHARED", "");
  // The file is there but in use. This gives 0 and is not told, whereas NOHANDLE gives the same 0
  // and is.
  host.Fail(Call::kOpenRead, host::kDosSharingViolation, "SHARED");
  host.AddDirectory("NOTREADY");
  host.Fail(Call::kOpenRead, host::kDosNotReady, "NOTREADY");
  host.Fail(Call::kStat, host::kDosNotReady, "NOTREADY");  // as LOCKED
  host.Fail(Call::kStat, host::kDosNotReady, "NOTREADY");

  // The result alone cannot tell these apart: DIR, SHARED and NOHANDLE all give 0, and LOCKED
  // (error 5) and NOTREADY (error 21, low bits 5) both give 5. Only the failure separates them.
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
    ProbePath(files, c.path, result, &failure);
    EXPECT_EQ(result, c.result) << c.path;
    if (c.told == nullptr) {
      // The message is built only when the check fails, that is when failure holds a value, so the
      // dereference is never reached on an empty optional.
      EXPECT_FALSE(failure) << c.path << ": " << DescribeLookupFailure(*failure);
    } else {
      // An ASSERT, since the next line dereferences failure.
      ASSERT_TRUE(failure) << c.path;
      EXPECT_EQ(DescribeLookupFailure(*failure), c.told);
    }
  }
}

// All three patterns count 0, so only the failure shows that LOCKED could not be listed. The text
// names the directory part of the pattern with its separator, not the whole pattern.
TEST_F(CountFilesTest, DirectoryThatCannotBeListedIsToldAndCountsNothing) {
  host_.AddDirectory("EMPTY");
  host_.AddDirectory("LOCKED");
  host_.AddFile("LOCKED/FLT1.BBS", "");
  host_.Fail(Call::kList, host::kDosAccessDenied, "LOCKED");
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
    EXPECT_EQ(CountFiles(files_, c.pattern, attribute, &failure), 0) << c.pattern;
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
