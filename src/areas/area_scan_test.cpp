#include "areas/area_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/posix_win32/dos_names.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

using host::FakeDosFiles;
using Call = FakeDosFiles::Call;

constexpr const char* kNoFirstArea =
    "CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING";
constexpr const char* kNoFirstAreaPath = "AREA1 NOT FOUND, ABORTING";

class AreaScanTest : public ::testing::Test {
 protected:
  AreaScanTest() : run_(disk_) {
    disk_.AddDirectory("BOARD");
    run_.SetBreakPoll([this] {
      if (labels_.empty() || labels_.back() != run_.line_label())
        labels_.push_back(run_.line_label());
    });
  }

  void AddAreas(int first, int last) {
    for (int k = first; k <= last; ++k)
      disk_.AddDirectory("BOARD\\AREA" + std::to_string(k));
  }

  std::optional<short> Scan(std::string_view base = "BOARD\\") {
    return RunAreaScan(run_, base, [this](std::string_view line) {
      lines_.emplace_back(line);
    });
  }

  FakeDosFiles disk_;
  RunControl run_;
  std::vector<std::string> lines_;
  std::vector<int> labels_;  // line labels seen by the polls, in order
};

// AREA4, label 151, is the gap, so the scan returns 4 - 1 = 3.
TEST_F(AreaScanTest, CountsAreasUpToTheFirstMissingOne) {
  AddAreas(1, 3);
  AddAreas(5, 10);
  EXPECT_EQ(Scan(), 3);
  EXPECT_TRUE(lines_.empty());
  // AREA5 to AREA10 are not probed.
  EXPECT_EQ(labels_, (std::vector<int>{0, 100, 150, 151}));
}

TEST_F(AreaScanTest, AllTenAreasGiveTenWithEveryProbeLabelled) {
  AddAreas(1, 10);
  EXPECT_EQ(Scan(), 10);
  EXPECT_TRUE(lines_.empty());
  // The last poll, after AREA10, still sees 157 and so adds no entry.
  EXPECT_EQ(labels_, (std::vector<int>{0, 100, 150, 151, 152, 153, 154, 155,
                                       156, 157}));
}

TEST_F(AreaScanTest, AreaSevenMissingGivesSixWhicheverNotFoundItIs) {
  AddAreas(1, 6);
  AddAreas(8, 10);
  EXPECT_EQ(Scan(), 6);

  lines_.clear();
  disk_.AddDirectory("BOARD\\AREA7");
  disk_.Fail(Call::kOpen, host::kDosPathNotFound, "AREA7");
  disk_.Fail(Call::kAttributes, host::kDosPathNotFound, "AREA7");
  EXPECT_EQ(Scan(), 6);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(AreaScanTest, AFileAmongTheAreasIsReportedAndSkipped) {
  AddAreas(1, 1);
  disk_.AddFile("BOARD\\AREA2", "");
  AddAreas(3, 3);
  EXPECT_EQ(Scan(), 3);
  EXPECT_EQ(lines_, (std::vector<std::string>{"SHIT1"}));
}

TEST_F(AreaScanTest, AFirstAreaThatIsAFileStillCountsOne) {
  disk_.AddFile("BOARD\\AREA1", "");
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(lines_, (std::vector<std::string>{"SHIT1"}));
}

TEST_F(AreaScanTest, AreasWithOtherResultsNeitherCountNorStop) {
  AddAreas(1, 9);
  disk_.AddDirectory("BOARD\\AREA10", host::kAttrReadOnly);  // result 1
  EXPECT_EQ(Scan(), 9);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(AreaScanTest, MissingFirstAreaEndsTheRunWithItsMessage) {
  EXPECT_EQ(Scan(), std::nullopt);
  EXPECT_EQ(lines_, (std::vector<std::string>{kNoFirstArea}));

  lines_.clear();
  EXPECT_EQ(Scan("NOBOARD\\"), std::nullopt);
  EXPECT_EQ(lines_, (std::vector<std::string>{kNoFirstAreaPath}));
  EXPECT_EQ(disk_.Names(), (std::vector<std::string>{"BOARD"}));
}

TEST_F(AreaScanTest, UsesTheBasePathAsConfiguredWithoutRegardToCase) {
  disk_.AddDirectory("BOARD\\xarea1");
  disk_.AddDirectory("BOARD\\XArea2");
  EXPECT_EQ(Scan("board\\X"), 2);
  EXPECT_EQ(Scan("BOARD"), std::nullopt);  // "BOARDAREA1" does not exist
}

TEST_F(AreaScanTest, AMessageThatFailsStopsUnderItsProbeLabel) {
  AddAreas(1, 1);
  disk_.AddFile("BOARD\\AREA2", "");
  EXPECT_TRUE(StopOf([&] {
    RunAreaScan(run_, "BOARD\\", [](std::string_view) { StopWithError(kDeviceIoError); });
  }));
  EXPECT_EQ(run_.line_label(), 100);
}

TEST_F(AreaScanTest, ABreakBeforeAProbeEndsTheScan) {
  AddAreas(1, 10);
  run_.SetBreakPoll([this] {
    if (run_.line_label() == 152) StopWithError(kDeviceIoError);
  });
  EXPECT_TRUE(StopOf([&] { Scan(); }));
  EXPECT_EQ(disk_.Count(Call::kOpen), 4);  // areas 1 to 4
}

}  // namespace
}  // namespace morvelti
