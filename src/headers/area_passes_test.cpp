#include "headers/area_passes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../tests/support/report_text.h"
#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/fake/files.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/dos_names.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

using host::FakeDosFiles;
using Call = FakeDosFiles::Call;

using Progress = std::tuple<int, std::string, short, short>;

class AreaPassesTest : public ::testing::Test {
 protected:
  AreaPassesTest() : run_(disk_) {
    header_.file_bytes = "HEADER LINE\r\n\r\nLAST\r\n";
    disk_.AddDirectory("BOARD");
    run_.SetBreakPoll([this] {
      if (labels_.empty() || labels_.back() != run_.line_label())
        labels_.push_back(run_.line_label());
    });
  }

  // Area directory `area` of BOARD with `count` file areas in it.
  void AddArea(int area, int count) {
    std::string dir = "BOARD\\AREA" + std::to_string(area);
    disk_.AddDirectory(dir);
    for (int i = 1; i <= count; ++i)
      disk_.AddFile(dir + "\\FLT" + std::to_string(i) + ".BBS", "");
  }

  void Run(short area_count, std::string_view base = "BOARD\\") {
    RunAreaPasses(run_, base, area_count, header_,
                  [this](int pass, std::string_view path, short count, short index) {
                    // The path arrives as a view, so it is copied into the record that outlives
                    // the call.
                    progress_.emplace_back(pass, std::string(path), count, index);
                  });
  }

  // The header files in one directory, in name order; each must hold the
  // header bytes whole.
  std::vector<std::string> HeaderFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& path : disk_.Names()) {
      if (path.rfind(dir + "\\", 0) != 0) continue;
      std::string name = path.substr(dir.size() + 1);
      if (name.find('\\') != std::string::npos) continue;
      if (name.rfind("FLT", 0) == 0 || (disk_.Find(path)->attributes & host::kAttrDirectory))
        continue;
      EXPECT_EQ(disk_.Find(path)->data, header_.file_bytes) << path;
      names.push_back(name);
    }
    return names;
  }

  static std::vector<std::string> Names(int pass, int first, int last) {
    return testing_support::HeaderNames(pass, first, last);
  }

  FakeDosFiles disk_;
  RunControl run_;
  HeaderTemplate header_;
  std::vector<Progress> progress_;
  std::vector<int> labels_;  // line labels seen by the polls, in order
};

TEST_F(AreaPassesTest, WritesOneHeaderFilePerFileArea) {
  AddArea(1, 3);
  AddArea(2, 2);
  Run(1);
  EXPECT_EQ(HeaderFiles("BOARD\\AREA1"), Names(1, 1, 3));
  EXPECT_TRUE(HeaderFiles("BOARD\\AREA2").empty());
  EXPECT_EQ(progress_, (std::vector<Progress>{{1, "BOARD\\AREA1\\", 3, 1},
                                              {1, "BOARD\\AREA1\\", 3, 2},
                                              {1, "BOARD\\AREA1\\", 3, 3}}));
}

TEST_F(AreaPassesTest, NamesComeFromTheIndexNotFromTheFileAreaFiles) {
  disk_.AddDirectory("BOARD\\AREA1");
  disk_.AddFile("BOARD\\AREA1\\FLT00001.BBS", "");
  disk_.AddFile("BOARD\\AREA1\\FLT00077.BBS", "");
  Run(1);
  EXPECT_EQ(HeaderFiles("BOARD\\AREA1"), Names(1, 1, 2));
}

TEST_F(AreaPassesTest, SecondAreaWithTwelveFileAreas) {
  AddArea(1, 1);
  AddArea(2, 12);
  Run(2);
  EXPECT_EQ(HeaderFiles("BOARD\\AREA1"), Names(1, 1, 1));
  EXPECT_EQ(HeaderFiles("BOARD\\AREA2"), Names(2, 1, 12));
}

TEST_F(AreaPassesTest, AHundredFileAreasEndWithTheAreaHundred) {
  for (int area = 1; area <= 6; ++area) AddArea(area, 100);
  Run(6);
  for (int pass = 1; pass <= 6; ++pass)
    EXPECT_EQ(HeaderFiles("BOARD\\AREA" + std::to_string(pass)),
              Names(pass, 1, 100));
  EXPECT_EQ(progress_.size(), 600u);
}

TEST_F(AreaPassesTest, TheHundredAndFirstFileAreaRewritesTheEleventh) {
  AddArea(1, 101);
  Run(1);
  EXPECT_EQ(HeaderFiles("BOARD\\AREA1"), Names(1, 1, 100));
  ASSERT_EQ(progress_.size(), 101u);
  EXPECT_EQ(std::get<3>(progress_.back()), 101);
  // Index 101 found FL00011.ASC of index 11 still waiting for its install,
  // with the same bytes: one file begun per name, none for index 101.
  EXPECT_EQ(disk_.Count(Call::kBegin), 100);
}

TEST_F(AreaPassesTest, TheAreaCountDecidesThePassesUpToSix) {
  for (int area = 1; area <= 8; ++area) AddArea(area, 1);
  Run(8);
  for (int pass = 1; pass <= 6; ++pass)
    EXPECT_EQ(HeaderFiles("BOARD\\AREA" + std::to_string(pass)), Names(pass, 1, 1));
  EXPECT_TRUE(HeaderFiles("BOARD\\AREA7").empty());
  EXPECT_TRUE(HeaderFiles("BOARD\\AREA8").empty());

  progress_.clear();
  Run(3);
  EXPECT_EQ(progress_.size(), 3u);
  progress_.clear();
  Run(0);  // pass 1 always runs
  EXPECT_EQ(progress_.size(), 1u);
}

TEST_F(AreaPassesTest, APassWithoutFileAreasGoesOnToTheNextPass) {
  AddArea(1, 0);
  disk_.AddFile("BOARD\\AREA1\\FLT1.TXT", "");
  AddArea(3, 2);  // AREA2 does not exist at all
  Run(3);
  EXPECT_TRUE(HeaderFiles("BOARD\\AREA1").empty());
  EXPECT_EQ(HeaderFiles("BOARD\\AREA3"), Names(3, 1, 2));
}

TEST_F(AreaPassesTest, ReplacesAnExistingHeaderFile) {
  AddArea(1, 3);
  disk_.AddFile("BOARD\\AREA1\\fl00002.asc", "an old and longer header file");
  Run(1);
  EXPECT_EQ(HeaderFiles("BOARD\\AREA1"), Names(1, 1, 3));
}

TEST_F(AreaPassesTest, UsesTheBasePathAsConfigured) {
  disk_.AddDirectory("BOARD\\XAREA1");
  disk_.AddFile("BOARD\\XAREA1\\FLT1.BBS", "");
  Run(1, "board/x");
  EXPECT_EQ(HeaderFiles("BOARD\\XAREA1"), Names(1, 1, 1));
  EXPECT_EQ(std::get<1>(progress_.front()), "board/xAREA1\\");
}

// Pass 1 counts and opens under the same label, 1000, so it shows two entries where the others
// show three. The writing labels are seen by the poll that follows WriteHeaderFile, which makes
// none of its own after setting them. Pass 4 has no file areas and stays at its counting label.
TEST_F(AreaPassesTest, EveryStretchCarriesItsLineLabel) {
  for (int area = 1; area <= 6; ++area) AddArea(area, area == 4 ? 0 : 1);
  Run(6);
  EXPECT_EQ(labels_, (std::vector<int>{1000, 1200,          //
                                       2000, 3000, 3200,    //
                                       4000, 4100, 4200,    //
                                       4500,                // no file areas
                                       4800, 4900, 5000,    //
                                       5100, 5200, 5300}));
}

// A host call to fail in one pass, and the line label the stop must carry: a failed creation
// belongs to the opening stretch, a failed write to the writing stretch.
struct FailureCase {
  int pass;
  Call call;
  int label;
};

TEST_F(AreaPassesTest, AFailingHeaderFileStopsTheRunWithItsLabel) {
  const FailureCase cases[] = {
      {1, Call::kBegin, 1000}, {1, Call::kWrite, 1200},
      {2, Call::kBegin, 3000}, {2, Call::kWrite, 3200},
      {3, Call::kBegin, 4100}, {3, Call::kWrite, 4200},
      {4, Call::kBegin, 4600}, {4, Call::kWrite, 4700},
      {5, Call::kBegin, 4900}, {5, Call::kWrite, 5000},
      {6, Call::kBegin, 5200}, {6, Call::kWrite, 5300},
  };
  for (int area = 1; area <= 6; ++area) AddArea(area, 2);
  for (const FailureCase& c : cases) {
    disk_.Fail(c.call, host::kDosAccessDenied, "AREA" + std::to_string(c.pass) + "\\FL",
               /*skip=*/1);
    if (std::optional<Stop> stop = StopOf([&] {
          Run(6);
          ADD_FAILURE() << "pass " << c.pass << " did not stop";
        })) {
      EXPECT_EQ(stop->code, kPathFileAccessError) << "pass " << c.pass;
      EXPECT_EQ(run_.line_label(), c.label) << "pass " << c.pass;
    }
    // As a stopped run's ending does: the files finished before the stop
    // go in place, and the next run writes every file again.
    EXPECT_EQ(run_.InstallFinishedFiles(), host::kDosOk);
    // The second header file of the failing pass was not written; no pass
    // after it ran.
    EXPECT_EQ(std::get<0>(progress_.back()), c.pass);
    EXPECT_EQ(std::get<3>(progress_.back()), 2);
    progress_.clear();
  }
}

// A header file path may hold 32767 bytes, like every text: one that would
// grow beyond that stops the run while the step composes it, before any
// check of it as a DOS path.
TEST_F(AreaPassesTest, AHeaderFilePathBeyond32767BytesIsAnIllegalFunctionCall) {
  // BOARD\ and a directory name: the pattern of pass 1 is 32766 bytes, the
  // path of its first header file 32769.
  const std::string name(32752 - 7, 'Y');
  const std::string dir = "BOARD\\" + name + "\\AREA1";
  disk_.AddDirectory("BOARD\\" + name);
  disk_.AddDirectory(dir);
  disk_.AddFile(dir + "\\FLT1.BBS", "");
  if (std::optional<Stop> stop = StopOf([&] {
        Run(1, "BOARD\\" + name + "\\");
        ADD_FAILURE() << "the run did not stop";
      })) {
    EXPECT_EQ(stop->code, kIllegalFunctionCall);
    EXPECT_EQ(run_.line_label(), 1000);
  }
  ASSERT_EQ(progress_.size(), 1u) << "the pattern was searched";
  EXPECT_EQ(disk_.Count(Call::kBegin), 0);
}

TEST_F(AreaPassesTest, AStopTakenByThePollEndsBeforeTheNextHeaderFile) {
  AddArea(1, 2);
  AddArea(2, 2);
  run_.SetBreakPoll([this] {
    if (run_.line_label() == 3000) StopWithError(kDeviceIoError);
  });
  EXPECT_TRUE(StopOf([&] { Run(2); }));
  // What a stopped run does before its report: the finished files go in.
  EXPECT_EQ(run_.InstallFinishedFiles(), host::kDosOk);
  EXPECT_EQ(HeaderFiles("BOARD\\AREA1"), Names(1, 1, 2));
  EXPECT_TRUE(HeaderFiles("BOARD\\AREA2").empty());
}

// A pass over the DOS view of a foreign host: its search and its header
// files, one after another in one directory, list that directory a
// bounded number of times, however many files it holds.
TEST(AreaPassesOverTheDosView, ListAnAreaDirectoryABoundedNumberOfTimes) {
  host::FakeHostFiles host;
  host::DosFiles files(host, host::DriveTable{});
  RunControl run(files);
  host.AddDirectory("BOARD");
  host.AddDirectory("BOARD/AREA1");
  for (int i = 1; i <= 2000; ++i) {
    host.AddFile("BOARD/AREA1/FLT" + std::to_string(i) + ".BBS", "");
    host.AddFile("BOARD/AREA1/OTHER" + std::to_string(i) + ".DAT", "");
  }
  HeaderTemplate header;
  header.file_bytes = "HEADER LINE\r\n";
  int written = 0;
  RunAreaPasses(run, "BOARD\\", 1, header, [&written](int, std::string_view, short, short) {
    ++written;
  });
  EXPECT_EQ(written, 2000);
  // "." for BOARD, BOARD for AREA1, and AREA1 itself once.
  EXPECT_LE(host.Count(host::FakeHostFiles::Call::kList), 3);
}

// A file system that passes every call on, noting the directory searches,
// the files begun and the installs in the order they come.
class NotingFileSystem final : public host::DosFileSystem {
 public:
  explicit NotingFileSystem(host::DosFileSystem& files) : files_(files) {}
  host::DosError OpenRead(std::string_view path, bool plain_only, host::FileHandle* handle) override {
    return files_.OpenRead(path, plain_only, handle);
  }
  host::DosError Read(host::FileHandle handle, char* buffer, std::size_t size, std::size_t* got) override {
    return files_.Read(handle, buffer, size, got);
  }
  host::DosError Close(host::FileHandle handle) override { return files_.Close(handle); }
  host::DosError GetAttributes(std::string_view path, std::uint8_t* attributes) override {
    return files_.GetAttributes(path, attributes);
  }
  std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                           host::DosError* error) override {
    calls.push_back("count " + std::string(pattern));
    return files_.CountMatches(pattern, attribute, error);
  }
  host::DosError CompletePath(std::string_view path, std::string* completed) override {
    return files_.CompletePath(path, completed);
  }
  host::DosError BeginReplace(std::string_view path, host::Replacement* replacement) override {
    calls.push_back("write " + std::string(path));
    return files_.BeginReplace(path, replacement);
  }
  host::DosError Write(host::Replacement& replacement, const host::Bytes& bytes,
            std::size_t* written) override {
    return files_.Write(replacement, bytes, written);
  }
  host::DosError Install(std::span<host::Replacement> batch, bool durable_names,
              host::InstallFailure* failure) override {
    calls.push_back("install " + std::to_string(batch.size()));
    return files_.Install(batch, durable_names, failure);
  }
  void Abandon(host::Replacement& replacement) override { files_.Abandon(replacement); }
  host::DosError Lock(std::span<const std::string> directories, host::BoardLock* lock) override {
    return files_.Lock(directories, lock);
  }
  host::FileFacts Describe(std::string_view path, host::DosError dos_error) override {
    return files_.Describe(path, dos_error);
  }

  std::vector<std::string> calls;

 private:
  host::DosFileSystem& files_;
};

// Each pass counts its file areas before it writes, which is when the
// host puts right what an ended run left there; each header name is
// written once a pass, and the finished files go in together at the end.
TEST_F(AreaPassesTest, EachPassCountsBeforeItWritesAndWritesEachNameOnce) {
  AddArea(1, 102);
  AddArea(2, 1);
  NotingFileSystem noting(disk_);
  RunControl run(noting);
  RunAreaPasses(run, "BOARD\\", 2, header_, {});
  std::vector<std::string> expected = {"count BOARD\\AREA1\\FLT*.BBS"};
  for (const std::string& name : Names(1, 1, 100))
    expected.push_back("write BOARD\\AREA1\\" + name);
  expected.push_back("install 100");
  expected.push_back("count BOARD\\AREA2\\FLT*.BBS");
  expected.push_back("write BOARD\\AREA2\\FL00101.ASC");
  expected.push_back("install 1");
  EXPECT_EQ(noting.calls, expected);
}

}  // namespace
}  // namespace morvelti
