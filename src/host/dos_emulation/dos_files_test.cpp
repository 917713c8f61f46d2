/*
 * Checks DOS path lookup, listings, attributes, drive letters and file replacement against a host
 * file tree held in memory. A test fills the fake host first, then calls DosFiles with DOS paths
 * and compares the error numbers and data that come back, or looks at the fake's own names,
 * contents and call counts. That order matters: DosFiles keeps the listings its lookups make, so a
 * file added straight to the host afterwards may go unseen.
 */
#include "host/dos_emulation/dos_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/dos_emulation/dos_names.h"
#include "host/fake/host_files.h"

namespace morvelti::host {
namespace {

using Call = FakeHostFiles::Call;

class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() : files_(host_, Drives()) {}

  // Static, since the constructor calls it to build files_ before that member exists.
  static DriveTable Drives() {
    DriveTable drives;
    drives.Assign('C', "/drv");
    return drives;
  }

  // The whole contents of the file at a DOS path, or "<error N>".
  std::string Contents(std::string_view path) {
    FileHandle handle = -1;
    if (int error = files_.OpenRead(path, &handle))
      return "<error " + std::to_string(error) + ">";
    std::string data;
    char buffer[64];
    std::size_t got = 0;
    while (files_.Read(handle, buffer, sizeof buffer, &got) == kDosOk && got > 0)
      data.append(buffer, got);
    files_.Close(handle);
    return data;
  }

  // Runs a whole replacement, begin to install. It returns void because ASSERT_EQ leaves with a
  // bare return, so a failed step ends this helper but not the test that called it.
  void Replace(std::string_view path, const std::string& data) {
    Replacement replacement;
    ASSERT_EQ(files_.BeginReplace(path, &replacement), kDosOk);
    std::size_t written = 0;
    ASSERT_EQ(files_.WriteReplacement(replacement, data.data(), data.size(), &written),
              kDosOk);
    ASSERT_EQ(files_.CommitReplacement(replacement), kDosOk);
    ASSERT_EQ(files_.InstallReplacements(), kDosOk);
  }

  // Declared before files_, which holds a reference to it: members are built in this order and
  // destroyed in reverse, so the host outlives its user.
  FakeHostFiles host_;
  DosFiles files_;
};

TEST_F(DosFilesTest, LooksUpNamesExactlyFirstThenByFirstCaseInsensitiveMatch) {
  host_.AddDirectory("Board");
  host_.AddFile("Board/abc.txt", "lower");
  host_.AddFile("Board/Abc.Txt", "mixed");
  host_.AddFile("Board/ABC.TXT", "upper");
  host_.AddFile("Board/only.txt", "only");

  EXPECT_EQ(Contents("Board\\abc.txt"), "lower");
  EXPECT_EQ(Contents("BOARD\\Abc.Txt"), "mixed");
  EXPECT_EQ(Contents("board/aBC.tXT"), "upper");  // "ABC.TXT" sorts first
  EXPECT_EQ(Contents("BOARD\\ONLY.TXT"), "only");
  // Error 2 when only the last name is missing, 3 when a directory on the way to it is.
  EXPECT_EQ(Contents("BOARD\\NONE.TXT"), "<error 2>");
  EXPECT_EQ(Contents("NOBOARD\\ONLY.TXT"), "<error 3>");
}

TEST_F(DosFilesTest, ListsADirectoryOnceForAllItsLookups) {
  host_.AddDirectory("AREA1");
  for (int i = 0; i < 20; ++i) host_.AddFile("AREA1/F" + std::to_string(i), "");
  int lists = host_.Count(Call::kList);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Contents("area1\\f" + std::to_string(i)), "");
  // Twenty paths of two components make 40 lookups; with the listings kept they cost one listing
  // for each directory.
  EXPECT_EQ(host_.Count(Call::kList) - lists, 2);  // "." and AREA1
}

TEST_F(DosFilesTest, ReplacesAnExistingFileUnderItsOwnName) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/fl00002.asc", "old contents, longer than the new");
  Replace("AREA1\\FL00002.ASC", "new");
  // The full list of names also shows that the temporary file is gone and no second spelling was
  // added.
  EXPECT_EQ(host_.Names(), (std::vector<std::string>{"AREA1", "AREA1/fl00002.asc"}));
  EXPECT_EQ(host_.Find("AREA1/fl00002.asc")->data, "new");
}

TEST_F(DosFilesTest, KeepsItsListingCurrentWithTheFilesItCreates) {
  host_.AddDirectory("AREA1");
  EXPECT_EQ(Contents("AREA1\\FL00001.ASC"), "<error 2>");  // lists AREA1
  Replace("AREA1\\FL00001.ASC", "first");
  // Must find FL00001.ASC through the listing made before the file existed. Were the new name not
  // added to that listing, this would create a second host file, fl00001.asc.
  Replace("AREA1\\fl00001.asc", "second");
  EXPECT_EQ(host_.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}));
  EXPECT_EQ(host_.Find("AREA1/FL00001.ASC")->data, "second");
}

TEST_F(DosFilesTest, ListsTheDirectoryEntriesThatHaveAnEightDotThreeForm) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/FLT1.BBS", "");
  host_.AddFile("AREA1/ro.bbs", "", 0444);
  host_.AddDirectory("AREA1/SUB");
  host_.AddDevice("AREA1/FIFO");
  // None fits 8.3: bases of 12 and 9 bytes, a four-byte extension, a second dot, an empty base
  // before the dot, or a byte the form does not take (space, plus, semicolon).
  for (const char* name : {"LONGFILENAME.TXT", "A.B.C", "HAS SPACE", ".profile",
                           "a+b", "ABCDEFGHI", "X.ABCD", "semi;colon"})
    host_.AddFile(std::string("AREA1/") + name, "");

  std::vector<DosEntry> entries;
  ASSERT_EQ(files_.ListEntries("area1\\", &entries), kDosOk);
  std::vector<std::pair<std::string, int>> seen;
  for (const DosEntry& e : entries) seen.emplace_back(e.name, e.attributes);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {".", kAttrDirectory},
                      {"..", kAttrDirectory},
                      {"FIFO", kAttrSystem},
                      {"FLT1.BBS", kAttrArchive},
                      {"SUB", kAttrDirectory},
                      {"ro.bbs", kAttrArchive | kAttrReadOnly},
                  }));
}

TEST_F(DosFilesTest, TellsAttributesAndMissingPathsApart) {
  host_.AddDirectory("AREA1");
  host_.AddDirectory(".hidden");
  // path is a std::string because one case holds a NUL byte: its length of 11 is AREA1 (5), the
  // NUL, the backslash and JUNK (4). A plain C string would end at the NUL.
  struct Case {
    std::string path;
    int error;
    int attributes;
  } cases[] = {
      {"AREA1", kDosOk, kAttrDirectory},
      {"area1\\", kDosOk, kAttrDirectory},
      {".HIDDEN", kDosOk, kAttrDirectory | kAttrHidden},
      {"AREA2", kDosFileNotFound, 0},
      {"AREA2\\AREA1", kDosPathNotFound, 0},
      {std::string("AREA1\0\\JUNK", 11), kDosOk, kAttrDirectory},  // NUL ends it
  };
  for (const Case& c : cases) {
    std::uint8_t attributes = 0;
    EXPECT_EQ(files_.GetAttributes(c.path, &attributes), c.error) << c.path;
    if (c.error == kDosOk) {
      EXPECT_EQ(attributes, c.attributes) << c.path;
    }
  }
}

TEST_F(DosFilesTest, DriveLettersUseTheDriveTable) {
  host_.AddDirectory("/drv");
  host_.AddDirectory("/drv/BOARD");
  host_.AddFile("/drv/BOARD/FILE.TXT", "on drive C");

  EXPECT_EQ(Contents("c:\\board\\file.txt"), "on drive C");
  EXPECT_EQ(Contents("C:/BOARD/FILE.TXT"), "on drive C");
  // With no separator after the colon the path still starts at the drive's directory, /drv.
  EXPECT_EQ(Contents("C:BOARD\\FILE.TXT"), "on drive C");

  // A drive that is not in the table does not exist.
  std::uint8_t attributes = 0;
  EXPECT_EQ(files_.GetAttributes("Q:\\BOARD", &attributes), kDosPathNotFound);
  EXPECT_EQ(Contents("Q:\\BOARD\\FILE.TXT"), "<error 3>");
  std::vector<DosEntry> entries;
  EXPECT_EQ(files_.ListEntries("Q:\\", &entries), kDosPathNotFound);
  Replacement replacement;
  EXPECT_EQ(files_.BeginReplace("Q:\\FL00001.ASC", &replacement), kDosPathNotFound);
}

TEST_F(DosFilesTest, AHostThatKeepsTheDosViewShowsItsAttributesAndShortNames) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/FLT1.BBS", "");
  host_.SetDosView("AREA1/FLT1.BBS", kAttrArchive | kAttrHidden);
  host_.AddFile("AREA1/FLT with a long name.BBS", "");
  host_.SetDosView("AREA1/FLT with a long name.BBS", kAttrArchive, "FLTWIT~1.BBS");
  host_.AddFile("AREA1/another long name.txt", "");  // no alias kept

  std::vector<DosEntry> entries;
  ASSERT_EQ(files_.ListEntries("AREA1\\", &entries), kDosOk);
  std::vector<std::pair<std::string, int>> seen;
  for (const DosEntry& e : entries) seen.emplace_back(e.name, e.attributes);
  // Host order goes by the long name: the space (0x20) in "FLT with" sorts before the 1 (0x31) in
  // FLT1.BBS, although the alias FLTWIT~1.BBS would sort after it.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {".", kAttrDirectory},
                      {"..", kAttrDirectory},
                      {"FLTWIT~1.BBS", kAttrArchive},  // listed in host order
                      {"FLT1.BBS", kAttrArchive | kAttrHidden},
                  }));
  std::uint8_t attributes = 0;
  ASSERT_EQ(files_.GetAttributes("AREA1\\FLT1.BBS", &attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrArchive | kAttrHidden);
}

// The drive prefix, with a backslash right after the colon, stays as written, while later
// backslashes become slashes: C:\EZY\AREA1 gives C:\EZY/AREA1. The host tree holds none of these
// names, so none has to exist for the conversion to succeed.
TEST(DosFilesNativeDrives, HandTheDriveLetterToTheHostAsItStands) {
  FakeHostFiles host;
  DosFiles files(host, DriveTable::Native());
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\EZY\\AREA1", "C:\\EZY/AREA1"},
      {"d:/ezy/FL00001.ASC", "d:/ezy/FL00001.ASC"},
      {"C:EZY\\AREA1", "C:EZY/AREA1"},
      {"C:\\", "C:\\"},
      {"\\EZY", "/EZY"},
  };
  for (const Case& c : cases) {
    std::string host_path;
    ASSERT_EQ(files.ToHostPath(c.dos, &host_path), kDosOk) << c.dos;
    EXPECT_EQ(host_path, c.host) << c.dos;
  }
}

}  // namespace
}  // namespace morvelti::host
