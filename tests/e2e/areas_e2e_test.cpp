// End-to-end runs of the built program over boards with area directories:
// the header files it writes, name for name and byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>

#include "../support/board.h"
#include "../support/report_text.h"
#include "../support/run_program.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"
#include "config/config_record.h"
#include "headers/header_template.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ExpectedHeader;
using testing_support::HeaderFiles;
using testing_support::MakeBoard;
using testing_support::ProgramResult;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;


std::vector<std::string> Names(int pass, int first, int last) {
  return testing_support::HeaderNames(pass, first, last);
}

// Every path under a directory, to show that a run changed nothing.
std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    paths.insert(fs::relative(entry.path(), dir).string());
  return paths;
}

// Runs the program in `directory` with a pseudo-terminal of 80 x 25 as its
// controlling terminal and standard input, standard output to a file.
// Returns the exit status; `painted` gets what it sent to the terminal.
int RunOnTerminal(const fs::path& directory, std::string* painted) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  testing_support::StartOptions options;
  options.terminal = ptsname(master);
  // Held until the program has the terminal open itself, so the master
  // side tells the end only once the program is gone.
  int held = open(options.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  testing_support::StartedProgram program(directory, options);
  close(held);
  // Reading ends (EIO) once the program has closed the terminal and all it
  // sent has been read.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool ended = false;
  char buffer[4096];
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd request{master, POLLIN, 0};
    if (poll(&request, 1, 100) <= 0) continue;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      painted->append(buffer, static_cast<std::size_t>(n));
    } else {
      ended = true;
    }
  }
  std::optional<testing_support::ProgramEnd> end;
  if (ended) end = program.Finish(std::chrono::seconds(30));
  close(master);
  return end ? end->exit_status : -1;
}

// Terminal output without its control sequences and blanks, so that text
// painted in pieces reads as one.
std::string Letters(const std::string& painted) {
  static const std::regex control("\x1b\\[[0-9;?]*[A-Za-z]|\x1b[()][0-9A-Za-z]");
  std::string text = std::regex_replace(painted, control, "");
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return c == ' ' || c == '\r' || c == '\n'; }),
             text.end());
  return text;
}

TEST(AreasEndToEnd, ThreeAreasWithAFewFileAreasEach) {
  TempDir dir;
  MakeBoard(dir.path(), "BOARD\\", {{"BOARD/AREA1", 3}, {"BOARD/AREA2", 2},
                                    {"BOARD/AREA3", 1}});
  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "");
  const std::string header = ExpectedHeader("BOARD\\");
  EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA1", header), Names(1, 1, 3));
  EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA2", header), Names(2, 1, 2));
  EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA3", header), Names(3, 1, 1));
}

TEST(AreasEndToEnd, SecondAreaWithTwelveFileAreas) {
  TempDir dir;
  MakeBoard(dir.path(), "board\\", {{"board/AREA1", 1}, {"board/AREA2", 12}});
  EXPECT_EQ(RunProgram(dir.path()).exit_status, 0);
  const std::string header = ExpectedHeader("board\\");
  EXPECT_EQ(HeaderFiles(dir / "board/AREA1", header), Names(1, 1, 1));
  EXPECT_EQ(HeaderFiles(dir / "board/AREA2", header), Names(2, 1, 12));
}

TEST(AreasEndToEnd, AHundredAndAHundredAndOneFileAreas) {
  TempDir dir;
  MakeBoard(dir.path(), "B\\", {{"B/AREA1", 100}, {"B/AREA2", 101}});
  EXPECT_EQ(RunProgram(dir.path()).exit_status, 0);
  const std::string header = ExpectedHeader("B\\");
  EXPECT_EQ(HeaderFiles(dir / "B/AREA1", header), Names(1, 1, 100));
  // Index 101 writes FL00111.ASC a second time.
  EXPECT_EQ(HeaderFiles(dir / "B/AREA2", header), Names(2, 1, 100));
}

TEST(AreasEndToEnd, AreaSevenMissingAfterSix) {
  TempDir dir;
  MakeBoard(dir.path(), "B\\", {{"B/AREA1", 1}, {"B/AREA2", 1}, {"B/AREA3", 1},
                                {"B/AREA4", 1}, {"B/AREA5", 1}, {"B/AREA6", 2},
                                {"B/AREA8", 1}});
  EXPECT_EQ(RunProgram(dir.path()).exit_status, 0);
  const std::string header = ExpectedHeader("B\\");
  for (int pass = 1; pass <= 5; ++pass)
    EXPECT_EQ(HeaderFiles(dir / ("B/AREA" + std::to_string(pass)), header),
              Names(pass, 1, 1));
  EXPECT_EQ(HeaderFiles(dir / "B/AREA6", header), Names(6, 1, 2));
  EXPECT_TRUE(HeaderFiles(dir / "B/AREA8", header).empty());
}

TEST(AreasEndToEnd, MissingFirstAreaEndsWithItsMessageAndWritesNothing) {
  struct Case {
    const char* name;
    const char* base_path;
    const char* message;
    const char* other;
  } cases[] = {
      {"existing base", "BOARD\\",
       "CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING",
       "SHIT1"},
      {"missing base", "NOBOARD\\", "AREA1 NOT FOUND, ABORTING", "CHECK CONFIG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeBoard(dir / "run", c.base_path, {});
    fs::create_directories(dir / "run/BOARD/AREA2");
    WriteFile(dir / "run/BOARD/AREA2/FLT1.BBS", "");
    const std::set<std::string> before = Tree(dir / "run");

    ProgramResult result = RunProgram(dir / "run");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(Tree(dir / "run"), before);

    std::string painted;
    EXPECT_EQ(RunOnTerminal(dir / "run", &painted), 2);
    std::string shown = Letters(painted);
    EXPECT_NE(shown.find(Letters(c.message)), std::string::npos) << painted;
    EXPECT_EQ(shown.find(Letters(c.other)), std::string::npos) << painted;
    EXPECT_EQ(Tree(dir / "run"), before);
  }
}

TEST(AreasEndToEnd, AnExistingLowerCaseHeaderFileIsReplacedInPlace) {
  TempDir dir;
  MakeBoard(dir.path(), "B\\", {{"B/AREA1", 3}});
  WriteFile(dir / "B/AREA1/fl00002.asc", std::string(2000, 'x'));
  EXPECT_EQ(RunProgram(dir.path()).exit_status, 0);
  EXPECT_EQ(HeaderFiles(dir / "B/AREA1", ExpectedHeader("B\\")),
            (std::vector<std::string>{"FL00001.ASC", "FL00003.ASC", "fl00002.asc"}));
}

TEST(AreasEndToEnd, ABasePathOfSixtyBytesIsUsedWhole) {
  TempDir dir;
  // An absolute BasePath padded to 60 bytes: its patterns and probe paths
  // run past byte 63.
  std::string base = dir.path().string() + "/";
  ASSERT_LT(base.size(), 50u);
  base += std::string(59 - base.size(), 'P') + "\\";
  ASSERT_EQ(base.size(), 60u);
  const fs::path board = base.substr(0, 59);
  MakeBoard(dir / "run", base, {});
  for (int area = 1; area <= 10; ++area)
    fs::create_directories(board / ("AREA" + std::to_string(area)));
  WriteFile(board / "AREA1/FLT1.BBS", "");
  WriteFile(board / "AREA1/FLT2.BB", "");
  WriteFile(board / "AREA6/FLT1.BBS", "");

  EXPECT_EQ(RunProgram(dir / "run").exit_status, 0);
  const std::string header = ExpectedHeader(base);
  EXPECT_EQ(HeaderFiles(board / "AREA1", header), Names(1, 1, 1));
  EXPECT_EQ(HeaderFiles(board / "AREA6", header), Names(6, 1, 1));
}

TEST(AreasEndToEnd, ADriveLetterUsesTheHostsDriveTable) {
  TempDir dir;
  MakeBoard(dir / "run", "C:\\BBS\\", {});
  fs::create_directories(dir / "drive_c/bbs/area1");
  WriteFile(dir / "drive_c/bbs/area1/flt1.bbs", "");

  EXPECT_EQ(RunProgram(dir / "run", {{"MORVELTI_DRIVE_C", (dir / "drive_c").string()}})
                .exit_status,
            0);
  EXPECT_EQ(HeaderFiles(dir / "drive_c/bbs/area1", ExpectedHeader("C:\\BBS\\")),
            Names(1, 1, 1));

  // Without the drive there is no first area directory.
  fs::remove(dir / "drive_c/bbs/area1/FL00001.ASC");
  EXPECT_EQ(RunProgram(dir / "run").exit_status, 2);
  EXPECT_TRUE(HeaderFiles(dir / "drive_c/bbs/area1", "").empty());
}

// Run from M:\SUB, drive M mapped: a BasePath without its drive is on M,
// and "M:NAME" is in M's current directory, as DOS finds them. A decoy
// where the path would lead without those rules is left alone.
TEST(AreasEndToEnd, BasePathsWithoutDriveOrDirectoryStartWhereTheRunStands) {
  struct Case {
    const char* base_path;
    const char* area;   // under drive M
    const char* decoy;  // under drive M, or "" for none
  } cases[] = {
      {"\\EZY\\FILES\\", "EZY/FILES/AREA1", ""},
      {"/EZY/FILES/", "EZY/FILES/AREA1", ""},
      {"M:AGREE\\", "SUB/AGREE/AREA1", "AGREE/AREA1"},
      {"m:AGREE\\", "SUB/AGREE/AREA1", "AGREE/AREA1"},
      {"M:\\AGREE\\", "AGREE/AREA1", "SUB/AGREE/AREA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_path);
    TempDir dir;
    const fs::path drive = dir / "drive_m";
    MakeBoard(drive / "SUB", c.base_path, {});
    for (const char* area : {c.area, c.decoy}) {
      if (!*area) continue;
      fs::create_directories(drive / area);
      WriteFile(drive / area / "FLT1.BBS", "");
      WriteFile(drive / area / "FLT2.BBS", "");
    }
    ProgramResult result = RunProgram(drive / "SUB", {{"MORVELTI_DRIVE_M", drive.string()}});
    EXPECT_EQ(result.exit_status, 0) << result.output << result.error;
    EXPECT_EQ(HeaderFiles(drive / c.area, ExpectedHeader(c.base_path)), Names(1, 1, 2));
    if (*c.decoy) {
      EXPECT_TRUE(HeaderFiles(drive / c.decoy, "").empty());
    }
  }
}

// DOS finds nothing under a name with a byte it refuses, so neither does
// the run, although this host has a directory of that name; standard error
// names the byte.
TEST(AreasEndToEnd, ABasePathWithANameDosRefusesHasNoFirstArea) {
  for (const char* name : {"FI|LES", "FILES?"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string base_path = std::string("EZY\\") + name + "\\";
    MakeBoard(dir.path(), base_path, {{std::string("EZY/") + name + "/AREA1", 2}});
    const std::set<std::string> before = Tree(dir.path());
    ProgramResult result = RunProgram(dir.path());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.output, "");
    const char refused = std::string(name).find('|') != std::string::npos ? '|' : '?';
    EXPECT_EQ(result.error, "morvelti: AREA1 NOT FOUND, ABORTING\nmorvelti: cannot find " +
                                base_path + "AREA1: a name in the BasePath holds \"" + refused +
                                "\", which DOS refuses in a name (morvelti --check says more)\n");
    EXPECT_EQ(Tree(dir.path()), before);
  }
}

}  // namespace
}  // namespace morvelti
