#include "stop/board_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/fake/dos_files.h"

namespace morvelti {
namespace {

using host::FakeDosFiles;

class BoardFilesTest : public ::testing::Test {
 protected:
  BoardFilesTest() { disk_.AddDirectory("AREA1"); }

  static std::string Name(int i) { return "AREA1\\F" + std::to_string(i); }

  // Begins, writes and finishes the file at `path`; the first error.
  host::DosError WriteFile(BoardFiles& files, const std::string& path, std::string_view data = "new",
                           int line_label = 100) {
    if (host::DosError error = files.Begin(path)) return error;
    std::size_t written = 0;
    if (host::DosError error = files.Write(host::Bytes{data.data(), nullptr, 0, data.size()}, &written))
      return error;
    EXPECT_EQ(written, data.size());
    return files.Finish(line_label);
  }

  // The files on the log's install lines, one string a batch.
  std::vector<std::string> Installs() const {
    std::vector<std::string> installs;
    for (const std::string& entry : disk_.Log())
      if (entry.rfind("install ", 0) == 0) installs.push_back(entry.substr(8));
    return installs;
  }

  FakeDosFiles disk_;
};

// Finished files wait until a batch is full; the rest go in at the end,
// in the order they were finished.
TEST_F(BoardFilesTest, FinishedFilesWaitForAFullBatch) {
  BoardFiles files(disk_);
  const int batch = static_cast<int>(BoardFiles::kBatchSize);
  for (int i = 1; i <= batch + 1; ++i) ASSERT_EQ(WriteFile(files, Name(i)), host::kDosOk);
  EXPECT_TRUE(disk_.Find(Name(batch)));
  EXPECT_FALSE(disk_.Find(Name(batch + 1)));
  EXPECT_EQ(disk_.OpenTemporaries(), 1u);
  ASSERT_EQ(files.Install(/*durable_names=*/true), host::kDosOk);
  EXPECT_EQ(disk_.Find(Name(batch + 1))->data, "new");
  EXPECT_EQ(disk_.Log().back(), "install " + Name(batch + 1));
  EXPECT_EQ(disk_.OpenTemporaries(), 0u);

  // A batch of one installs each file as it is finished.
  BoardFiles one_by_one(disk_, 1);
  ASSERT_EQ(WriteFile(one_by_one, "AREA1\\SINGLE"), host::kDosOk);
  EXPECT_EQ(disk_.Log().back(), "install AREA1\\SINGLE");
}

// The finished files hold their handles: a host that has none left for
// the next file gets one once they are installed.
TEST_F(BoardFilesTest, NoHandleLeftInstallsTheFinishedFilesAndBeginsAgain) {
  disk_.SetHandles(2);
  BoardFiles files(disk_);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(WriteFile(files, Name(i)), host::kDosOk);
  EXPECT_TRUE(disk_.Find(Name(1)));
  EXPECT_TRUE(disk_.Find(Name(2)));
  EXPECT_FALSE(disk_.Find(Name(3)));
  // With nothing finished to install, the host's refusal is the answer.
  disk_.SetHandles(0);
  BoardFiles empty(disk_);
  EXPECT_EQ(empty.Begin(Name(9)), host::kDosNoHandles);
}

// Once the host had no handle left, a batch holds no more files than were
// finished then, so that no later file or search waits for a handle; a
// search that found none left bounds it to the files waiting then.
TEST_F(BoardFilesTest, ABatchStaysWithinTheHandlesTheHostGave) {
  disk_.SetHandles(3);
  BoardFiles files(disk_);
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(WriteFile(files, Name(i)), host::kDosOk) << i;
  EXPECT_EQ(disk_.Count(FakeDosFiles::Call::kBegin), 11);  // one begin tried again
  EXPECT_EQ(Installs(), (std::vector<std::string>{
                            Name(1) + " " + Name(2) + " " + Name(3),
                            Name(4) + " " + Name(5) + " " + Name(6),
                            Name(7) + " " + Name(8) + " " + Name(9)}));
  // A search that failed: the one waiting goes in, and the batch is one.
  ASSERT_TRUE(files.BoundBatchToWaiting());
  ASSERT_EQ(files.Install(/*durable_names=*/false), host::kDosOk);
  ASSERT_EQ(WriteFile(files, Name(11)), host::kDosOk);
  EXPECT_EQ(Installs(), (std::vector<std::string>{
                            Name(1) + " " + Name(2) + " " + Name(3),
                            Name(4) + " " + Name(5) + " " + Name(6),
                            Name(7) + " " + Name(8) + " " + Name(9), Name(10), Name(11)}));
  EXPECT_FALSE(files.BoundBatchToWaiting());  // nothing waits: nothing to gain
}

// An install that fails, whichever later step made it, carries the line
// label of the file it failed on: the one Finish was given.
TEST_F(BoardFilesTest, AFailedInstallCarriesTheLineLabelOfItsFile) {
  disk_.AddDirectory("AREA2");
  struct Case {
    const char* what;
    FakeDosFiles::Call call;
    const char* path_part;
    int label;
  } cases[] = {
      {"a file in the middle of the batch", FakeDosFiles::Call::kInstall, "AREA2\\F2", 202},
      {"the first file", FakeDosFiles::Call::kInstall, "AREA1\\F1", 101},
      // The last file put there: the directory's pass.
      {"a directory's names made durable", FakeDosFiles::Call::kDurableNames, "AREA2", 203},
      {"a directory of an earlier batch", FakeDosFiles::Call::kDurableNames, "AREA1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDosFiles pristine = disk_;
    BoardFiles files(disk_);
    ASSERT_EQ(WriteFile(files, Name(1), "new", 101), host::kDosOk);
    if (c.label == 0) {
      ASSERT_EQ(files.Install(/*durable_names=*/false), host::kDosOk);
    }
    for (int i = 1; i <= 3; ++i)
      ASSERT_EQ(WriteFile(files, "AREA2\\F" + std::to_string(i), "new", 200 + i), host::kDosOk);
    EXPECT_EQ(files.FailedLabel(), 0);
    disk_.Fail(c.call, host::kDosGeneralFailure, c.path_part);
    EXPECT_EQ(files.Install(/*durable_names=*/true), host::kDosGeneralFailure);
    EXPECT_EQ(files.FailedLabel(), c.label);
    disk_ = pristine;
  }
}

// A stop removes the file being written and puts the finished ones in
// place; the file open for reading is closed, once.
TEST_F(BoardFilesTest, AStopInstallsTheFinishedFilesAndDropsTheOneBegun) {
  disk_.AddFile("AREA1\\F2", "old");
  disk_.AddFile("MORVELTI.CFG", "values");
  BoardFiles files(disk_);
  host::FileHandle handle = -1;
  ASSERT_EQ(files.OpenRead("MORVELTI.CFG", /*plain_only=*/true, &handle), host::kDosOk);
  ASSERT_EQ(WriteFile(files, Name(1)), host::kDosOk);
  ASSERT_EQ(files.Begin(Name(2)), host::kDosOk);
  EXPECT_EQ(files.InstallFinished(), host::kDosOk);
  EXPECT_EQ(disk_.Find(Name(1))->data, "new");
  EXPECT_EQ(disk_.Find(Name(2))->data, "old");
  EXPECT_EQ(disk_.OpenTemporaries(), 0u);
  EXPECT_EQ(disk_.Log(), (std::vector<std::string>{"begin " + Name(1), "begin " + Name(2),
                                                    "abandon " + Name(2),
                                                    "install " + Name(1)}));
  EXPECT_EQ(files.CloseOpen(), host::kDosOk);
  EXPECT_EQ(files.Close(handle), host::kDosInvalidHandle);  // closed already
  EXPECT_EQ(files.CloseOpen(), host::kDosOk);               // nothing left to close
}

// A failed install is told once, with the file it failed on.
TEST_F(BoardFilesTest, AFailedInstallIsToldOnceWithItsFile) {
  BoardFiles files(disk_);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(WriteFile(files, Name(i)), host::kDosOk);
  disk_.Fail(FakeDosFiles::Call::kInstall, host::kDosGeneralFailure, {}, 1);
  EXPECT_EQ(files.Install(/*durable_names=*/true), host::kDosGeneralFailure);
  EXPECT_TRUE(disk_.Find(Name(1)));
  EXPECT_FALSE(disk_.Find(Name(2)));
  EXPECT_FALSE(disk_.Find(Name(3)));
  std::optional<host::InstallFailure> failure = files.TakeInstallFailure();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->path, Name(2));
  EXPECT_EQ(failure->facts.reason, "DOS error 31");
  EXPECT_FALSE(files.TakeInstallFailure());
  EXPECT_EQ(files.Install(/*durable_names=*/true), host::kDosOk);
  EXPECT_FALSE(files.TakeInstallFailure());
}

}  // namespace
}  // namespace morvelti
