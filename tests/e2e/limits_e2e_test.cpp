// The built program under the limits `ulimit` sets: open files, the size of
// a file, the address space. A limit never loses the run: the run makes
// room where it can, and where it cannot it ends with its report, the
// header files whole and no temporary file left.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "../support/board.h"
#include "../support/report_text.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectedHeader;
using testing_support::HeaderFiles;
using testing_support::MakeBoard;
using testing_support::ProgramEnd;
using testing_support::StartedProgram;
using testing_support::StartOptions;
using testing_support::TempDir;
using testing_support::WithoutAddress;

// The program on `board` with `resource` limited to `value`.
ProgramEnd RunLimited(const fs::path& board, int resource, rlim_t value) {
  StartOptions options;
  options.limits = {{resource, value}};
  StartedProgram program(board, options);
  std::optional<ProgramEnd> end = program.Finish(std::chrono::minutes(2));
  EXPECT_TRUE(end) << "still running";
  return end.value_or(ProgramEnd{});
}

// A build with the sanitizers: their checks open descriptors of their own
// (a pipe to probe memory), which the lowest limits leave no room for.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

int CountTemporaries(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 13 && name.compare(name.size() - 13, 13, ".morvelti-new") == 0) ++count;
  }
  return count;
}

// From the lowest limit of open files a six-area board can run under (its
// six area directories and their locks, held to the end, and the three
// standard streams leave one descriptor) upward, the finished files are
// installed as soon as the next file or a pass's search finds no
// descriptor left: every header file is written, every area searched.
TEST(LimitsEndToEnd, EveryHeaderFileIsWrittenUnderAnyLimitOfOpenFiles) {
  TempDir dir;
  const fs::path board = dir / "board";
  MakeBoard(board, {100, 100, 100, 100, 100, 100});
  const std::string header = ExpectedHeader("EZY\\");
  for (rlim_t limit : {16, 17, 18, 20, 22, 24, 30, 40, 64}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    if (kSanitized && limit < 18) continue;  // the checks' pipe needs two more
    for (int area = 1; area <= 6; ++area)
      for (const std::string& name : HeaderFiles(board / "EZY" / ("AREA" + std::to_string(area)), header))
        fs::remove(board / "EZY" / ("AREA" + std::to_string(area)) / name);
    const ProgramEnd end = RunLimited(board, RLIMIT_NOFILE, limit);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_status, 0) << end.output;
    EXPECT_EQ(end.error_output, "");
    for (int area = 1; area <= 6; ++area) {
      const fs::path area_dir = board / "EZY" / ("AREA" + std::to_string(area));
      EXPECT_EQ(HeaderFiles(area_dir, header).size(), 100u) << "AREA" << area;
      EXPECT_EQ(CountTemporaries(area_dir), 0) << "AREA" << area;
    }
  }
}

// A header file larger than the limit of a file's size: the write falls
// short, as on a full disk, instead of the signal ending the process.
TEST(LimitsEndToEnd, AFileSizeLimitIsDiskFullWithTheOldHeaderWhole) {
  TempDir dir;
  const fs::path board = dir / "board";
  MakeBoard(board, {3});
  const fs::path area = board / "EZY" / "AREA1";
  testing_support::WriteFile(area / "FL00001.ASC", "the old header");
  constexpr rlim_t kLimit = 512;  // `ulimit -f 1` in sh
  ASSERT_GT(ExpectedHeader("EZY\\").size(), kLimit);
  const ProgramEnd end = RunLimited(board, RLIMIT_FSIZE, kLimit);
  EXPECT_EQ(end.signal, 0) << "ended by the signal";
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_EQ(WithoutAddress(end.output),
            "\r\nDisk full in line 1200 of module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(end.error_output, "morvelti: cannot write EZY\\AREA1\\FL00001.ASC (" +
                                  (fs::canonical(area) / "FL00001.ASC").string() +
                                  "): the disk is full\n");
  EXPECT_EQ(testing_support::ReadFile(area / "FL00001.ASC"), "the old header");
  EXPECT_FALSE(fs::exists(area / "FL00002.ASC"));
  EXPECT_EQ(CountTemporaries(area), 0);
}

// Limits of the address space from the lowest the whole run fits in down
// to where the system cannot even load the program: wherever the memory
// runs out (before the run, in its steps, in its ending), the run ends by
// itself with one report in the report form, never by a signal, its header
// files whole and no temporary file left; below the run's steps the report
// is "Out of memory".
TEST(LimitsEndToEnd, AnAddressSpaceLimitEndsInAReportNeverAnAbort) {
  if (kSanitized)
    GTEST_SKIP() << "a program built with AddressSanitizer reserves far more address space "
                    "than it uses, so no limit of it can be tried";
  TempDir dir;
  const fs::path board = dir / "board";
  MakeBoard(board, {3});
  const fs::path area = board / "EZY" / "AREA1";
  const std::string header = ExpectedHeader("EZY\\");
  constexpr rlim_t kStep = 4096;
  auto run_whole = [&](rlim_t limit) {
    testing_support::WriteFile(area / "FL00001.ASC", "old");
    const ProgramEnd end = RunLimited(board, RLIMIT_AS, limit);
    return end.signal == 0 && end.exit_status == 0;
  };
  // The lowest limit the whole run fits in, to a page.
  rlim_t fits = rlim_t{1} << 30;
  ASSERT_TRUE(run_whole(fits));
  rlim_t short_of = 0;
  while (fits - short_of > kStep) {
    const rlim_t middle = (short_of + fits) / 2 / kStep * kStep;
    (run_whole(middle) ? fits : short_of) = middle;
  }

  static const std::regex report(
      "\r\n(Out of memory|Out of string space) in (line [0-9]+ of )?module MORVELTI at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
  bool out_of_memory = false;
  bool loader_failed = false;
  for (rlim_t limit = fits; limit > kStep && !loader_failed; limit -= kStep) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit / 1024));
    testing_support::WriteFile(area / "FL00001.ASC", "old");
    const ProgramEnd end = RunLimited(board, RLIMIT_AS, limit);
    ASSERT_EQ(end.signal, 0) << "ended by signal " << end.signal << ": " << end.error_output;
    if (end.exit_status == 127) {
      // The system's loader could not map the program: none of its doing.
      loader_failed = true;
      continue;
    }
    if (end.exit_status != 0) {
      ASSERT_EQ(end.exit_status, 1) << end.output << end.error_output;
      ASSERT_TRUE(std::regex_match(end.output, report)) << end.output;
      out_of_memory |= end.output.find("Out of memory") != std::string::npos;
    }
    const std::string first = testing_support::ReadFile(area / "FL00001.ASC");
    EXPECT_TRUE(first == "old" || first == header) << first;
    for (const char* name : {"FL00002.ASC", "FL00003.ASC"}) {
      if (fs::exists(area / name)) {
        EXPECT_EQ(testing_support::ReadFile(area / name), header);
      }
    }
    ASSERT_EQ(CountTemporaries(area), 0);
  }
  EXPECT_TRUE(loader_failed) << "the sweep never came down to where the program cannot load";
  EXPECT_TRUE(out_of_memory) << "no limit ran out of memory before the run's steps";
}

}  // namespace
}  // namespace morvelti
