#include "host/posix_win32/dos_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/fake/files.h"
#include "host/posix_win32/dos_names.h"

namespace morvelti::host {
namespace {

using Call = FakeHostFiles::Call;

// Writes a file whose replacement then waits in `*batch` for its install.
void CommitFile(DosFiles& files, const std::string& path, const std::string& data,
                std::vector<Replacement>* batch) {
  Replacement replacement;
  ASSERT_EQ(files.BeginReplace(path, &replacement), kDosOk);
  std::size_t written = 0;
  ASSERT_EQ(files.Write(replacement, Bytes{data.data(), nullptr, 0, data.size()}, &written),
            kDosOk);
  ASSERT_EQ(written, data.size());
  batch->push_back(std::move(replacement));
}

class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() : files_(host_, Drives()) {}

  static DriveTable Drives() {
    DriveTable drives;
    drives.Assign('C', "/drv");
    return drives;
  }

  // The whole contents of the file at a DOS path, or "<error N>".
  std::string Contents(std::string_view path) {
    FileHandle handle = -1;
    if (DosError error = files_.OpenRead(path, /*plain_only=*/false, &handle))
      return "<error " + std::to_string(error.number()) + ">";
    std::string data;
    char buffer[64];
    std::size_t got = 0;
    while (files_.Read(handle, buffer, sizeof buffer, &got) == kDosOk && got > 0)
      data.append(buffer, got);
    files_.Close(handle);
    return data;
  }

  void Replace(std::string_view path, const std::string& data) {
    Commit(std::string(path), data);
    ASSERT_EQ(Install(), kDosOk);
  }

  // Writes a file whose replacement then waits in batch_ for its install.
  void Commit(const std::string& path, const std::string& data = "new") {
    CommitFile(files_, path, data, &batch_);
  }

  // A search of a directory other than the area's.
  void SearchElsewhere() {
    DosError error = kDosOk;
    files_.CountMatches("C:\\*.*", 0, &error);
  }

  // How many entries a search finds; a search that cannot start fails.
  std::size_t Matches(std::string_view pattern, std::uint8_t attribute = 0) {
    DosError error = kDosOk;
    const std::size_t count = files_.CountMatches(pattern, attribute, &error);
    EXPECT_EQ(error, kDosOk) << pattern;
    return count;
  }

  // Installs the files waiting, the directories made durable.
  DosError Install() {
    const DosError error = files_.Install(batch_, /*durable_names=*/true, &failure_);
    batch_.clear();
    return error;
  }

  std::vector<Replacement> batch_;
  InstallFailure failure_;

  FakeHostFiles host_;
  DosFiles files_;
};

TEST_F(DosFilesTest, LooksUpNamesExactlyFirstThenByFirstCaseInsensitiveMatch) {
  host_.AddDirectory("Board");
  host_.AddFile("Board/abc.txt", "lower");
  host_.AddFile("Board/Abc.Txt", "mixed");
  host_.AddFile("Board/ABC.TXT", "upper");
  host_.AddFile("Board/only.txt", "only");
  const std::string long_name(70, 'q');  // longer than a name folded on the stack
  host_.AddFile("Board/" + long_name + ".txt", "long");

  EXPECT_EQ(Contents("Board\\abc.txt"), "lower");
  EXPECT_EQ(Contents("BOARD\\Abc.Txt"), "mixed");
  EXPECT_EQ(Contents("board/aBC.tXT"), "upper");  // "ABC.TXT" sorts first
  EXPECT_EQ(Contents("BOARD\\ONLY.TXT"), "only");
  EXPECT_EQ(Contents("BOARD\\" + std::string(70, 'Q') + ".TXT"), "long");
  EXPECT_EQ(Contents("BOARD\\" + std::string(69, 'Q') + ".TXT"), "<error 2>");
  EXPECT_EQ(Contents("BOARD\\NONE.TXT"), "<error 2>");
  EXPECT_EQ(Contents("NOBOARD\\ONLY.TXT"), "<error 3>");
}

TEST_F(DosFilesTest, ListsADirectoryOnceForAllItsLookups) {
  host_.AddDirectory("AREA1");
  for (int i = 0; i < 20; ++i) host_.AddFile("AREA1/F" + std::to_string(i), "");
  int lists = host_.Count(Call::kList);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Contents("area1\\f" + std::to_string(i)), "");
  EXPECT_EQ(host_.Count(Call::kList) - lists, 2);  // "." and AREA1
}

// A search sees the 8.3 view: a name without an 8.3 form is not there, a
// device is a system file, a read-only file is an ordinary one.
TEST_F(DosFilesTest, ASearchCountsTheEntriesOfTheEightDotThreeView) {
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

  EXPECT_EQ(Matches("BOARD\\AREA1\\FLT*.BBS"), 5u);
  // With the system bit the device counts as well.
  EXPECT_EQ(Matches("BOARD\\AREA1\\FLT*.BBS", kAttrSystem), 6u);
}

TEST_F(DosFilesTest, ASearchFindsItsDirectoryWhateverItsCaseAndSeparators) {
  host_.AddDirectory("Board");
  host_.AddDirectory("Board/area1");
  host_.AddFile("Board/area1/Flt1.bbs", "");
  host_.AddFile("FLT9.BBS", "");

  EXPECT_EQ(Matches("BOARD\\AREA1\\FLT*.BBS"), 1u);
  EXPECT_EQ(Matches("board/Area1/FLT*.BBS"), 1u);
  EXPECT_EQ(Matches("FLT*.BBS"), 1u);  // the current directory
}

TEST_F(DosFilesTest, ASearchListsItsDirectoryOnceWithoutAHostCallPerEntry) {
  host_.AddDirectory("AREA1");
  for (int i = 0; i < 50; ++i)
    host_.AddFile("AREA1/FLT" + std::to_string(i) + ".BBS", "");
  int lists = host_.Count(Call::kList);
  int stats = host_.Count(Call::kStat);
  int opens = host_.Count(Call::kOpenRead);

  EXPECT_EQ(Matches("AREA1\\FLT*.BBS"), 50u);
  // One listing of the area directory, and one look at its path.
  EXPECT_EQ(host_.Count(Call::kList) - lists, 1);
  EXPECT_EQ(host_.Count(Call::kStat) - stats, 1);
  EXPECT_EQ(host_.Count(Call::kOpenRead), opens);
}

TEST_F(DosFilesTest, ReplacesAnExistingFileUnderItsOwnName) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/fl00002.asc", "old contents, longer than the new");
  Replace("AREA1\\FL00002.ASC", "new");
  EXPECT_EQ(host_.Names(), (std::vector<std::string>{"AREA1", "AREA1/fl00002.asc"}));
  EXPECT_EQ(host_.Find("AREA1/fl00002.asc")->data, "new");
}

TEST_F(DosFilesTest, KeepsItsListingCurrentWithTheFilesItCreates) {
  host_.AddDirectory("AREA1");
  EXPECT_EQ(Contents("AREA1\\FL00001.ASC"), "<error 2>");  // lists AREA1
  Replace("AREA1\\FL00001.ASC", "first");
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
  struct Case {
    std::string path;
    DosError error;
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

TEST_F(DosFilesTest, LooksAtAPathThatIsThereAsSpeltOnceAndListsNothing) {
  host_.AddDirectory("/drv/BOARD");
  host_.AddDirectory("/drv/BOARD/AREA1");
  host_.AddFile("/drv/BOARD/AREA1/FL00001.ASC", "there");
  int stats = host_.Count(Call::kStat);
  std::uint8_t attributes = 0;
  EXPECT_EQ(files_.GetAttributes("C:\\BOARD\\AREA1\\FL00001.ASC", &attributes), kDosOk);
  EXPECT_EQ(host_.Count(Call::kStat) - stats, 1);
  EXPECT_EQ(host_.Count(Call::kList), 0);

  // A missing last name lists its directory alone, once until a search of
  // another directory lets the listings go.
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL00002.ASC"), "<error 2>");
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL00003.ASC"), "<error 2>");
  EXPECT_EQ(host_.Count(Call::kList), 1);
  SearchElsewhere();
  EXPECT_EQ(host_.Count(Call::kList), 2);
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL00002.ASC"), "<error 2>");
  EXPECT_EQ(host_.Count(Call::kList), 3);
}

// A path spelt as the one before it up to its name is looked up in the
// directory found for that one: its name alone is looked at, and the
// listing still answers a name missing as spelt.
TEST_F(DosFilesTest, ANameInTheDirectoryOfThePathBeforeIsLookedAtAlone) {
  host_.AddDirectory("/drv");
  host_.AddDirectory("/drv/Board");
  host_.AddDirectory("/drv/Board/Area1");
  host_.AddFile("/drv/Board/Area1/FL1", "one");
  host_.AddFile("/drv/Board/Area1/FL2", "two");
  host_.AddFile("/drv/Board/Area1/Fl3", "three");
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL1"), "one");  // walked, by the listings
  const int stats = host_.Count(Call::kStat);
  const int lists = host_.Count(Call::kList);
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL2"), "two");
  EXPECT_EQ(host_.Count(Call::kStat) - stats, 1);
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL3"), "three");
  EXPECT_EQ(Contents("C:\\BOARD\\AREA1\\FL4"), "<error 2>");
  EXPECT_EQ(host_.Count(Call::kStat) - stats, 3);
  EXPECT_EQ(host_.Count(Call::kList), lists + 1);  // Area1's, once

}

// What a replacement leaves on the disk, in order: the temporary file, its
// data synced with the rest of its batch, the rename, the directory synced.
TEST_F(DosFilesTest, InstallsFinishedFilesOnlyAfterTheirDataIsSynced) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/FL00001.ASC", "old");
  Commit("AREA1\\FL00001.ASC");
  Commit("AREA1\\FL00002.ASC");
  // Finished, not yet in place.
  EXPECT_EQ(host_.Find("AREA1/FL00001.ASC")->data, "old");
  EXPECT_FALSE(host_.Find("AREA1/FL00002.ASC"));
  ASSERT_EQ(Install(), kDosOk);
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{
                             "create AREA1/.FL00001.ASC.77-1.morvelti-new",
                             "create AREA1/.FL00002.ASC.77-2.morvelti-new",
                             "sync AREA1/.FL00001.ASC.77-1.morvelti-new "
                             "AREA1/.FL00002.ASC.77-2.morvelti-new",
                             "rename AREA1/.FL00001.ASC.77-1.morvelti-new -> AREA1/FL00001.ASC",
                             "rename AREA1/.FL00002.ASC.77-2.morvelti-new -> AREA1/FL00002.ASC",
                             "syncdir AREA1",
                         }));
  EXPECT_EQ(host_.Find("AREA1/FL00001.ASC")->data, "new");
  EXPECT_EQ(host_.OpenHandles(), 0);
  ASSERT_EQ(Install(), kDosOk);  // nothing more to do
  EXPECT_EQ(host_.Log().size(), 6u);
}

// A batch installed without its names made durable leaves its directory
// to the next install that makes them so.
TEST_F(DosFilesTest, TheDirectoriesAreSyncedByTheInstallThatAsksForIt) {
  host_.AddDirectory("AREA1");
  Commit("AREA1\\F1");
  ASSERT_EQ(files_.Install(batch_, /*durable_names=*/false, &failure_), kDosOk);
  batch_.clear();
  EXPECT_TRUE(host_.Find("AREA1/F1"));
  EXPECT_EQ(host_.Count(Call::kSyncDirectory), 0);
  ASSERT_EQ(Install(), kDosOk);
  EXPECT_EQ(host_.Log().back(), "syncdir AREA1");
  EXPECT_EQ(host_.Count(Call::kSyncDirectory), 1);
}

// A failed install keeps what was renamed before it and removes every
// temporary file after it; their targets are as they were.
// The failure names what it met: the file, or the directory whose new
// names it could not make durable.
TEST_F(DosFilesTest, AFailedInstallLeavesEveryTargetWholeAndNoTemporaryFile) {
  struct Case {
    Call call;
    int skip;
    int renamed;
    InstallFailure failure;
  } cases[] = {
      {Call::kSync, 1, 0, {"AREA1\\F2", {"/AREA1/F2", "DOS error 31"}}},
      {Call::kClose, 1, 1, {"AREA1\\F2", {"/AREA1/F2", "DOS error 31"}}},
      {Call::kRename, 1, 1, {"AREA1\\F2", {"/AREA1/F2", "DOS error 31"}}},
      {Call::kRename, 2, 2, {"AREA1\\F3", {"/AREA1/F3", "DOS error 31"}}},
      {Call::kSyncDirectory, 0, 3, {"AREA1\\", {"/AREA1", "DOS error 31"}, true}},
  };
  for (const Case& c : cases) {
    FakeHostFiles host;
    DosFiles files(host, {});
    host.AddDirectory("AREA1");
    for (int i = 1; i <= 3; ++i) host.AddFile("AREA1/F" + std::to_string(i), "old");
    std::vector<Replacement> batch;
    for (int i = 1; i <= 3; ++i) CommitFile(files, "AREA1\\F" + std::to_string(i), "new", &batch);
    host.Fail(c.call, kDosGeneralFailure, {}, c.skip);
    InstallFailure failure;
    EXPECT_EQ(files.Install(batch, /*durable_names=*/true, &failure), kDosGeneralFailure);
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(host.Find("AREA1/F" + std::to_string(i))->data, i <= c.renamed ? "new" : "old")
          << "call " << static_cast<int>(c.call) << " skip " << c.skip << " file " << i;
    EXPECT_EQ(host.Names().size(), 4u);  // AREA1 and its three files
    EXPECT_EQ(host.OpenHandles(), 0);
    // What was renamed has its directory synced all the same.
    EXPECT_EQ(host.Count(Call::kSyncDirectory), c.renamed > 0 ? 1 : 0);
    EXPECT_EQ(failure.path, c.failure.path);
    EXPECT_EQ(failure.facts.host_path, c.failure.facts.host_path);
    EXPECT_EQ(failure.facts.reason, c.failure.facts.reason);
    EXPECT_EQ(failure.directory, c.failure.directory);
  }
}

// A host that has words of its own for a failure gives them in place of
// the DOS error's number.
TEST_F(DosFilesTest, AFailedInstallGivesTheHostsOwnWordsForIt) {
  host_.AddDirectory("AREA1");
  Commit("AREA1\\F1");
  host_.failure_reason = "No space left on device";
  host_.Fail(Call::kSync, kDosHandleDiskFull);
  EXPECT_EQ(Install(), kDosHandleDiskFull);
  EXPECT_EQ(failure_.path, "AREA1\\F1");
  EXPECT_EQ(failure_.facts.reason, "No space left on device");
  EXPECT_FALSE(host_.Find("AREA1/F1"));
}

// A temporary name that another user emptied or filled with something else
// (a FIFO) is never renamed into place or removed: that file fails, the
// ones before it stay installed, and the failure names it and why.
TEST_F(DosFilesTest, ATemporaryFileSwappedBeforeItsInstallIsNeverInstalled) {
  struct Case {
    bool put_something_there;
    const char* reason;
  } cases[] = {{true, "replaced by another file"}, {false, "DOS error 2"}};
  for (const Case& c : cases) {
    FakeHostFiles host;
    DosFiles files(host, {});
    host.AddDirectory("AREA1");
    for (int i = 1; i <= 3; ++i) host.AddFile("AREA1/F" + std::to_string(i), "old");
    std::vector<Replacement> batch;
    for (int i = 1; i <= 3; ++i) CommitFile(files, "AREA1\\F" + std::to_string(i), "new", &batch);
    const std::string swapped = "AREA1/.F2.77-2.morvelti-new";
    ASSERT_EQ(host.Remove(swapped), kDosOk);
    if (c.put_something_there) host.AddDevice(swapped);
    InstallFailure failure;
    EXPECT_EQ(files.Install(batch, /*durable_names=*/true, &failure), kDosAccessDenied);
    EXPECT_EQ(host.Find("AREA1/F1")->data, "new");
    EXPECT_EQ(host.Find("AREA1/F2")->data, "old");
    EXPECT_EQ(host.Find("AREA1/F3")->data, "old");
    EXPECT_EQ(host.Find(swapped).has_value(), c.put_something_there);
    EXPECT_FALSE(host.Find("AREA1/.F3.77-3.morvelti-new"));
    EXPECT_EQ(host.OpenHandles(), 0);
    EXPECT_EQ(failure.path, "AREA1\\F2");
    EXPECT_EQ(failure.facts.host_path, "/AREA1/F2");
    EXPECT_EQ(failure.facts.reason,
              "temporary file .F2.77-2.morvelti-new: " + std::string(c.reason));
  }
}

// The first search of a directory this process locked removes what ended
// runs left there, but not this run's own waiting files, nor anything but
// a temporary file; a later search removes nothing.
TEST_F(DosFilesTest, RemovesStaleTemporaryFilesButNotItsOwnWaitingOnes) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/.FL00001.ASC.morvelti-new", "from an older run");
  host_.AddFile("AREA1/.FL00002.ASC.4242-7.morvelti-new", "from a killed run");
  host_.AddFile("AREA1/.FL00005.ASC.177-7.morvelti-new", "another pid that ends alike");
  host_.AddFile("AREA1/.profile", "not ours");
  host_.AddFile("AREA1/FL00003.ASC.morvelti-new", "not hidden: not ours");
  host_.AddDirectory("AREA1/.dir.morvelti-new");
  Commit("AREA1\\FL00004.ASC");
  DosError error = kDosOk;
  files_.CountMatches("AREA1\\*.*", 0, &error);
  EXPECT_EQ(host_.Count(Call::kRemove), 0);  // not locked: not this run's to sweep
  const std::vector<std::string> area = {"AREA1"};
  BoardLock lock;
  ASSERT_EQ(files_.Lock(area, &lock), kDosOk);
  ASSERT_TRUE(lock.taken);
  files_.CountMatches("AREA1\\FLT*.BBS", 0, &error);
  EXPECT_EQ(error, kDosOk);
  EXPECT_EQ(host_.Names(), (std::vector<std::string>{
                               "AREA1", "AREA1/.FL00004.ASC.77-1.morvelti-new",
                               "AREA1/.dir.morvelti-new", "AREA1/.morvelti-lock",
                               "AREA1/.profile", "AREA1/FL00003.ASC.morvelti-new"}));
  host_.AddFile("AREA1/.FL00006.ASC.4242-8.morvelti-new", "after the sweep");
  files_.CountMatches("AREA1\\FLT*.BBS", 0, &error);
  EXPECT_TRUE(host_.Find("AREA1/.FL00006.ASC.4242-8.morvelti-new"));
  ASSERT_EQ(Install(), kDosOk);
  EXPECT_TRUE(host_.Find("AREA1/FL00004.ASC"));
}

// The locks go in the order of the directories' identities, not of their
// names, and each directory is locked once under all its names; a try that
// finds one held says which and who holds it, keeps those before it, and
// the next try goes on from there. A directory this process may not make
// files in needs no lock, nor does a missing one.
TEST_F(DosFilesTest, LocksEachDirectoryOnceInTheOrderOfTheirIdentities) {
  host_.AddDirectory("AREA3");
  host_.AddDirectory("AREA1");
  host_.AddDirectory("AREA2");
  host_.SameDirectoryAs("AREA2", "AREA3");  // AREA2 names AREA3
  host_.AddDirectory("AREA4");
  host_.Fail(Call::kCheckCanWriteIn, kDosAccessDenied, "AREA4");
  const std::vector<std::string> areas = {"AREA1", "AREA2", "AREA3", "AREA4", "AREA5"};
  host_.HoldLockElsewhere(1, 4242);
  BoardLock lock;
  ASSERT_EQ(files_.Lock(areas, &lock), kDosOk);
  EXPECT_FALSE(lock.taken);
  EXPECT_EQ(lock.directory, 1u);  // AREA3's identity comes first: its first name is AREA2
  EXPECT_EQ(lock.holder, 4242);
  ASSERT_EQ(files_.Lock(areas, &lock), kDosOk);
  EXPECT_TRUE(lock.taken);
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"lock AREA2/.morvelti-lock",
                                                    "lock AREA1/.morvelti-lock"}));
  EXPECT_FALSE(host_.Find("AREA4/.morvelti-lock"));
  const int tries = host_.Count(Call::kLock);
  ASSERT_EQ(files_.Lock(areas, &lock), kDosOk);
  EXPECT_TRUE(lock.taken);
  EXPECT_EQ(host_.Count(Call::kLock), tries);  // all held: nothing is tried again

  // A failure names its directory.
  DosFiles other(host_, Drives());
  host_.Fail(Call::kLock, kDosAccessDenied, "AREA1");
  EXPECT_EQ(other.Lock(areas, &lock), kDosAccessDenied);
  EXPECT_EQ(lock.directory, 0u);
}

// A replacement that a host call fails before its install, at its start
// or while it is written (and then abandoned), gives that call's error and
// leaves the old file as it was and no temporary file.
TEST(DosFilesReplacement, AFailureBeforeTheInstallLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    Call call;
    DosError error;
  } cases[] = {
      {Call::kStat, kDosNotReady},           {Call::kCheckWritable, kDosSharingViolation},
      {Call::kCreate, kDosAccessDenied},     {Call::kCreate, kDosCannotMake},
      {Call::kWrite, kDosWriteFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(c.call)));
    FakeHostFiles host;
    host.AddDirectory("AREA1");
    host.AddFile("AREA1/FL00001.ASC", "old bytes", 0640);
    host.Fail(c.call, c.error);
    DosFiles files(host, {});
    Replacement replacement;
    auto error = files.BeginReplace("AREA1\\FL00001.ASC", &replacement);
    if (error == kDosOk) {
      std::size_t written = 0;
      error = files.Write(replacement, Bytes{"new", nullptr, 0, 3}, &written);
      files.Abandon(replacement);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(host.Find("AREA1/FL00001.ASC")->data, "old bytes");
    EXPECT_EQ(host.Find("AREA1/FL00001.ASC")->mode, 0640u);
    EXPECT_EQ(host.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}));
    EXPECT_EQ(host.OpenHandles(), 0);
  }
}

// The facts of a file for the line that names it: its host path in full,
// and the host's words for the error.
TEST_F(DosFilesTest, DescribesAFileByItsFullHostPathAndWhyItFailed) {
  host_.current_directory = "/board";
  host_.AddDirectory("AREA1");
  struct Case {
    std::string_view path;
    DosError error;
    FileFacts facts;
  } cases[] = {
      {"area1\\FL00001.ASC", kDosWriteFault, {"/board/AREA1/FL00001.ASC", "DOS error 29"}},
      {"MORVELTI.CFG", kDosOk, {"/board/MORVELTI.CFG", ""}},
      {"", kDosAccessDenied, {"", "DOS error 5"}},
  };
  for (const Case& c : cases) {
    const FileFacts facts = files_.Describe(c.path, c.error);
    EXPECT_EQ(facts.host_path, c.facts.host_path) << c.path;
    EXPECT_EQ(facts.reason, c.facts.reason) << c.path;
  }
}

TEST_F(DosFilesTest, AFileThisProcessMayNotWriteIsRefusedUntouched) {
  host_.AddDirectory("AREA1");
  host_.AddFile("AREA1/FL00001.ASC", "old");
  host_.Fail(Call::kCheckWritable, kDosAccessDenied);
  Replacement replacement;
  EXPECT_EQ(files_.BeginReplace("AREA1\\FL00001.ASC", &replacement), kDosAccessDenied);
  EXPECT_EQ(host_.Count(Call::kCreate), 0);
}

// A replacement has the old file's owner and group: a new file of this
// process's has them already, one that the host lets this process give
// them gets them, and where it may not, the temporary file goes and the old
// file is written over where it stands: written, cut to its new length,
// synced with the batch, never renamed. Its directory has no new name to
// make durable.
TEST(DosFilesOwner, AReplacementHasTheOldOwnerOrIsWrittenInPlace) {
  const FileOwner process{1000, 1000};
  const FileOwner board{2000, 2000};
  const std::string temp = "AREA1/.FL00001.ASC.77-1.morvelti-new";
  struct Case {
    const char* what;
    FileOwner owner;
    bool gives_owners;
    std::vector<std::string> log;
  } cases[] = {
      {"this process's file", process, false,
       {"create " + temp, "sync " + temp, "rename " + temp + " -> AREA1/FL00001.ASC",
        "syncdir AREA1"}},
      {"another owner's, given", board, true,
       {"create " + temp, "own " + temp + " 2000:2000", "sync " + temp,
        "rename " + temp + " -> AREA1/FL00001.ASC", "syncdir AREA1"}},
      {"another owner's, not given", board, false,
       {"create " + temp, "remove " + temp, "open in place AREA1/FL00001.ASC",
        "cut AREA1/FL00001.ASC 3", "sync AREA1/FL00001.ASC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHostFiles host;
    host.process_owner = process;
    host.gives_owners = c.gives_owners;
    host.AddDirectory("AREA1");
    host.AddFile("AREA1/FL00001.ASC", "old bytes", 0640);
    host.SetOwner("AREA1/FL00001.ASC", c.owner);
    DosFiles files(host, {});
    std::vector<Replacement> batch;
    CommitFile(files, "AREA1\\FL00001.ASC", "new", &batch);
    InstallFailure failure;
    ASSERT_EQ(files.Install(batch, /*durable_names=*/true, &failure), kDosOk);
    EXPECT_EQ(host.Log(), c.log);
    const auto file = host.Find("AREA1/FL00001.ASC");
    EXPECT_EQ(file->data, "new");
    EXPECT_EQ(file->owner, c.owner);
    EXPECT_EQ(file->mode, 0640u);
    EXPECT_EQ(host.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}));
    EXPECT_EQ(host.OpenHandles(), 0);
  }
}

// A file written in place shares its batch's sync with the temporary files
// and is cut before it; the temporary files alone are renamed.
TEST(DosFilesOwner, AFileWrittenInPlaceIsSyncedWithItsBatch) {
  FakeHostFiles host;
  host.process_owner = FileOwner{1000, 1000};
  host.AddDirectory("AREA1");
  host.AddFile("AREA1/F1", "old");
  host.SetOwner("AREA1/F1", FileOwner{1000, 1000});
  host.AddFile("AREA1/F2", "old bytes");
  host.SetOwner("AREA1/F2", FileOwner{2000, 2000});
  DosFiles files(host, {});
  std::vector<Replacement> batch;
  CommitFile(files, "AREA1\\F1", "new", &batch);
  CommitFile(files, "AREA1\\F2", "new", &batch);
  InstallFailure failure;
  ASSERT_EQ(files.Install(batch, /*durable_names=*/true, &failure), kDosOk);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{
                            "create AREA1/.F1.77-1.morvelti-new",
                            "create AREA1/.F2.77-2.morvelti-new",
                            "remove AREA1/.F2.77-2.morvelti-new",
                            "open in place AREA1/F2",
                            "cut AREA1/F2 3",
                            "sync AREA1/.F1.77-1.morvelti-new AREA1/F2",
                            "rename AREA1/.F1.77-1.morvelti-new -> AREA1/F1",
                            "syncdir AREA1",
                        }));
  EXPECT_EQ(host.Find("AREA1/F1")->data, "new");
  EXPECT_EQ(host.Find("AREA1/F2")->data, "new");
}

// Where the old file may not be written in place either (the host refuses
// it: a link, a file with other names), BeginReplace refuses it untouched,
// and the reason says why it was tried.
TEST(DosFilesOwner, AFileThatMayNotBeWrittenInPlaceIsRefusedWithTheReason) {
  FakeHostFiles host;
  host.process_owner = FileOwner{1000, 1000};
  host.failure_reason = "Too many links";
  host.AddDirectory("AREA1");
  host.AddFile("AREA1/FL00001.ASC", "old bytes");
  host.SetOwner("AREA1/FL00001.ASC", FileOwner{2000, 2000});
  host.Fail(Call::kOpenInPlace, kDosAccessDenied);
  DosFiles files(host, {});
  Replacement replacement;
  EXPECT_EQ(files.BeginReplace("AREA1\\FL00001.ASC", &replacement), kDosAccessDenied);
  EXPECT_EQ(files.Describe("AREA1\\FL00001.ASC", kDosAccessDenied).reason,
            "a new file may not have its owner and group, and it may not be written in place: "
            "Too many links");
  EXPECT_EQ(host.Find("AREA1/FL00001.ASC")->data, "old bytes");
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"AREA1", "AREA1/FL00001.ASC"}));
  EXPECT_EQ(host.OpenHandles(), 0);
}

// Windows completes a path with its own current drive and directories, so
// the drive letter and a leading "\" stay as they are; the path is Windows's
// own, with "\" between names (under Wine a leading "/" is a Linux path).
TEST(DosFilesNativeDrives, BuildWindowsPathsWithTheDriveAsItStands) {
  FakeHostFiles host;
  DosFiles files(host, DriveTable::Native());
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\EZY\\AREA1", "C:\\EZY\\AREA1"},
      {"d:/ezy/FL00001.ASC", "d:\\ezy\\FL00001.ASC"},
      {"C:EZY\\AREA1", "C:EZY\\AREA1"},
      {"C:\\", "C:\\"},
      {"\\EZY\\FILES\\AREA1", "\\EZY\\FILES\\AREA1"},
      {"/EZY/FILES/", "\\EZY\\FILES"},
      {"EZY/FILES\\AREA1", "EZY\\FILES\\AREA1"},
  };
  for (const Case& c : cases) {
    std::string host_path;
    ASSERT_EQ(files.ToHostPath(c.dos, &host_path), kDosOk) << c.dos;
    EXPECT_EQ(host_path, c.host) << c.dos;
  }
}

// Without drive letters of the host's own, a path without its drive is on
// the drive whose directory holds the current directory, and "M:NAME" is
// in M's current directory: the host's, when M holds it, else M's root.
TEST(DosFilesEmulatedDrives, PathsWithoutDriveOrDirectoryStartWhereTheRunStands) {
  struct Case {
    const char* current;
    const char* dos;
    const char* host;
  } cases[] = {
      {"/m/SUB", "M:AGREE\\AREA1\\", "AGREE/AREA1"},
      {"/m/SUB", "m:AGREE/AREA1", "AGREE/AREA1"},
      {"/m/SUB", "M:\\AGREE", "/m/AGREE"},
      {"/m/SUB", "\\EZY\\FILES\\AREA1", "/m/EZY/FILES/AREA1"},
      {"/m/SUB", "/EZY/FILES/", "/m/EZY/FILES"},
      {"/m/SUB", "N:AGREE", "/n/AGREE"},  // another drive's is its root
      {"/m", "M:AREA1\\FLT1.BBS", "AREA1/FLT1.BBS"},
      {"/m/deep/SUB", "\\EZY", "/m/deep/EZY"},  // on the deeper drive D
      {"/m/deep/SUB", "M:AGREE", "/m/AGREE"},
      // On no drive: the host's own root and current directory.
      {"/board", "\\EZY\\FILES", "/EZY/FILES"},
      {"/board", "M:AGREE", "/m/AGREE"},
      {"/board", "EZY\\FILES", "EZY/FILES"},
  };
  for (const Case& c : cases) {
    FakeHostFiles host;
    host.current_directory = c.current;
    DriveTable drives;
    drives.Assign('M', "/m");
    drives.Assign('N', "/n/");
    drives.Assign('D', "/m/deep");
    DosFiles files(host, drives);
    std::string host_path;
    ASSERT_EQ(files.ToHostPath(c.dos, &host_path), kDosOk) << c.current << " + " << c.dos;
    EXPECT_EQ(host_path, c.host) << c.current << " + " << c.dos;
  }
}

// DOS finds nothing under a name it refuses; a host that has an entry of
// that name must not find it either.
TEST_F(DosFilesTest, ANameThatDosRefusesIsNotFound) {
  host_.AddDirectory("/drv");
  host_.AddDirectory("EZY");
  host_.AddFile("EZY/FILE", "");
  for (const char* name : {"FI|LES", "FILES?", "FI*", "A:B", "A\tB"}) {
    host_.AddDirectory(std::string("EZY/") + name);
    host_.AddDirectory(std::string("EZY/") + name + "/AREA1");
    host_.AddFile(std::string("EZY/") + name + "/AREA1/FLT1.BBS", "");
  }
  struct Case {
    const char* path;
    DosError error;
  } cases[] = {
      {"EZY\\FI|LES\\AREA1", kDosPathNotFound},
      {"EZY\\FILES?\\AREA1", kDosPathNotFound},
      {"EZY\\FI*\\AREA1\\FLT1.BBS", kDosPathNotFound},
      {"EZY\\A\tB\\AREA1", kDosPathNotFound},
      {"EZY\\FI|LES", kDosFileNotFound},
      {"ezy\\FILES?\\", kDosFileNotFound},
      {"EZY\\A:B", kDosFileNotFound},
      {"FI|LES", kDosFileNotFound},
      {"NOEZY\\FI|LES", kDosPathNotFound},
      {"EZY\\FILE\\FI|LES", kDosPathNotFound},  // a file on the way
      {"C:\\FI|LES", kDosFileNotFound},
  };
  for (const Case& c : cases) {
    std::uint8_t attributes = 0;
    EXPECT_EQ(files_.GetAttributes(c.path, &attributes), c.error) << c.path;
    EXPECT_EQ(Contents(c.path), "<error " + std::to_string(c.error.number()) + ">") << c.path;
  }
  DosError error = kDosOk;
  EXPECT_EQ(files_.CountMatches("EZY\\FI|LES\\AREA1\\FLT*.BBS", 0, &error), 0u);
  EXPECT_EQ(error, kDosPathNotFound);
}

// A path is measured as DOS completes it: the current directory is the
// host's, shown on the drive whose directory holds it when there is one.
TEST(DosFilesCompletePath, AddsDriveAndCurrentDirectoryAsTheDosViewShowsThem) {
  struct Case {
    const char* current;
    const char* path;
    const char* completed;
  } cases[] = {
      // On drive C (/drv): the directory below its root.
      {"/drv/EZY/FILES", "AREA1\\FL00001.ASC", "C:\\EZY\\FILES\\AREA1\\FL00001.ASC"},
      {"/drv", "EZY\\FL00001.ASC", "C:\\EZY\\FL00001.ASC"},
      {"/drv/EZY", "\\BBS\\FL00001.ASC", "C:\\BBS\\FL00001.ASC"},
      {"/drv/EZY", "C:SUB\\FL00001.ASC", "C:\\EZY\\SUB\\FL00001.ASC"},
      {"/drv/EZY", "d:SUB\\FL00001.ASC", "d:\\SUB\\FL00001.ASC"},  // D's root
      {"/drv/EZY", "D:\\SUB\\FL00001.ASC", "D:\\SUB\\FL00001.ASC"},
      // The deeper of two drives that hold it.
      {"/drv/deep/EZY", "FL00001.ASC", "E:\\EZY\\FL00001.ASC"},
      // On no drive: the host's current directory as it stands.
      {"/drvx/board", "EZY\\FL00001.ASC", "/drvx/board/EZY\\FL00001.ASC"},
      {"/drvx/board", "\\EZY\\FL00001.ASC", "\\EZY\\FL00001.ASC"},
      {"/drvx/board", "C:FL00001.ASC", "C:\\FL00001.ASC"},
  };
  for (const Case& c : cases) {
    FakeHostFiles host;
    host.current_directory = c.current;
    DriveTable drives;
    drives.Assign('C', "/drv/");
    drives.Assign('E', "/drv/deep");
    DosFiles files(host, drives);
    std::string completed;
    ASSERT_EQ(files.CompletePath(c.path, &completed), kDosOk) << c.path;
    EXPECT_EQ(completed, c.completed) << c.current << " + " << c.path;
  }
}

// The core's tests run on FakeDosFiles: on the same board it must answer
// the calls they make as this view does, or they would test the core
// against a file system that no host has.
TEST(DosFilesAndTheFakeAtTheSeam, AnswerAlike) {
  FakeHostFiles host;
  host.AddDirectory("AREA1");
  host.AddFile("AREA1/F1", "data");
  host.AddFile("AREA1/RO", "", 0444);
  host.AddDirectory("AREA1/SUB");
  host.AddFile("FILE", "");
  host.current_directory = "/drv/EZY";
  DriveTable drives;
  drives.Assign('C', "/drv");
  DosFiles view(host, drives);
  FakeDosFiles fake;
  fake.SetCurrentDirectory("C:\\EZY");
  fake.AddDirectory("AREA1");
  fake.AddFile("AREA1\\F1", "data", kAttrArchive);
  fake.AddFile("AREA1\\RO", "", kAttrArchive | kAttrReadOnly);
  fake.AddDirectory("AREA1\\SUB");
  fake.AddFile("FILE", "", kAttrArchive);

  for (const char* path : {"AREA1", "area1/f1", "AREA1\\RO", "AREA1\\NONE", "NOWHERE\\NONE",
                           "FILE\\NONE"}) {
    std::uint8_t fake_attributes = 0, view_attributes = 0;
    EXPECT_EQ(fake.GetAttributes(path, &fake_attributes),
              view.GetAttributes(path, &view_attributes))
        << path;
    EXPECT_EQ(fake_attributes, view_attributes) << path;
    FileHandle fake_handle = -1, view_handle = -1;
    EXPECT_EQ(fake.OpenRead(path, /*plain_only=*/true, &fake_handle),
              view.OpenRead(path, /*plain_only=*/true, &view_handle))
        << path;
    if (fake_handle != -1) fake.Close(fake_handle);
    if (view_handle != -1) view.Close(view_handle);
  }
  for (const char* pattern : {"AREA1\\*.*", "AREA1\\F?", "NOWHERE\\*.*", "FILE\\*.*"}) {
    for (std::uint8_t attribute : {std::uint8_t{0}, std::uint8_t{kAttrDirectory}}) {
      DosError fake_error = kDosOk, view_error = kDosOk;
      EXPECT_EQ(fake.CountMatches(pattern, attribute, &fake_error),
                view.CountMatches(pattern, attribute, &view_error))
          << pattern << " " << int{attribute};
      EXPECT_EQ(fake_error, view_error) << pattern;
    }
  }
  for (const char* path : {"AREA1\\F1", "AREA1\\NEW", "AREA1\\RO", "AREA1\\SUB",
                           "NOWHERE\\NEW", "FILE\\NEW"}) {
    Replacement fake_replacement, view_replacement;
    EXPECT_EQ(fake.BeginReplace(path, &fake_replacement),
              view.BeginReplace(path, &view_replacement))
        << path;
    fake.Abandon(fake_replacement);
    view.Abandon(view_replacement);
  }
  for (const char* path : {"AREA1\\F1", "\\BBS\\F1", "C:SUB\\F1", "d:SUB\\F1", "D:\\F1"}) {
    std::string fake_completed, view_completed;
    EXPECT_EQ(fake.CompletePath(path, &fake_completed), view.CompletePath(path, &view_completed))
        << path;
    EXPECT_EQ(fake_completed, view_completed) << path;
  }
}

}  // namespace
}  // namespace morvelti::host
