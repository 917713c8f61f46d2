// Signals sent to a running program, and a report that has nowhere to go:
// a run asked to stop always ends as broken off, never by the signal itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <thread>

#include "../support/board.h"
#include "../support/report_text.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ConfigText;
using testing_support::ExpectedHeader;
using testing_support::HeaderFiles;
using testing_support::MakeBoard;
using testing_support::StartedProgram;
using testing_support::StartOptions;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int kBreakSignals[] = {SIGTERM, SIGHUP, SIGINT};

// How a run over the board of EarlyAndLateSignals may end: broken off with
// "*Break*", or complete.
void ExpectBrokenOffOrComplete(const testing_support::ProgramEnd& end, const fs::path& board,
                               const std::string& what) {
  ASSERT_EQ(end.signal, 0) << what << ": ended by the signal";
  if (end.exit_status == 3) {
    EXPECT_EQ(end.output, "*Break*") << what;
  } else {
    ASSERT_EQ(end.exit_status, 0) << what;
    EXPECT_EQ(HeaderFiles(board / "EZY" / "AREA2", ExpectedHeader("EZY\\")).size(), 3u) << what;
  }
}

// Many short runs, each sent one of the break signals in turn at a random
// moment from its start to a little past its end. The signals are blocked
// from before the program starts: a signal that comes before its handlers
// are in place must wait for them, not end the process.
TEST(SignalsEndToEnd, EarlyAndLateSignalsNeverEndTheProcess) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, "EZY\\", {{"EZY/AREA1", 3}, {"EZY/AREA2", 3}});
  StartOptions options;
  options.blocked_signals.assign(std::begin(kBreakSignals), std::end(kBreakSignals));

  // How long a whole run takes here, to spread the moments over it.
  auto start = std::chrono::steady_clock::now();
  {
    StartedProgram program(board, options);
    auto end = program.Finish();
    ASSERT_TRUE(end && end->exit_status == 0);
  }
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, run_time.count() * 5 / 4);
  for (int round = 0; round < 100; ++round) {
    const int signal_number = kBreakSignals[round % 3];
    // In the first round of each signal it is there before the program's
    // first step, which must then break.
    const bool at_start = round < 3;
    const auto delay = std::chrono::microseconds(at_start ? 0 : moment(random));
    StartOptions this_round = options;
    if (at_start) this_round.signals_at_start = {signal_number};
    StartedProgram program(board, this_round);
    if (!at_start) {
      std::this_thread::sleep_for(delay);
      kill(program.pid(), signal_number);
    }
    auto end = program.Finish();
    const std::string what = "signal " + std::to_string(signal_number) + " after " +
                             std::to_string(delay.count()) + " us (seed " + std::to_string(seed) +
                             ")";
    ASSERT_TRUE(end) << what << ": still running";
    ExpectBrokenOffOrComplete(*end, board, what);
    if (at_start) {
      EXPECT_EQ(end->exit_status, 3) << what;
    }
  }
}

// A configuration that is no plain file (it could send without end, or
// nothing), or one too large to give its 22 values in the bytes sound
// values take, gets its report at once: a cron run never hangs on it.
TEST(SignalsEndToEnd, AConfigurationThatWouldNotEndIsReportedAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* report;
  };
  int fifo_writer = -1;
  const Case cases[] = {
      {"link to /dev/zero",
       [](const fs::path& config) { fs::create_symlink("/dev/zero", config); },
       "Path/File access error"},
      {"FIFO held open by a silent writer",
       [&fifo_writer](const fs::path& config) {
         ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
         fifo_writer = open(config.c_str(), O_RDWR);  // never writes
         ASSERT_GE(fifo_writer, 0);
       },
       "Path/File access error"},
      {"1 GB sparse file",
       [](const fs::path& config) {
         WriteFile(config, "");
         fs::resize_file(config, 1ull << 30);
       },
       "Input past end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "board");
    c.make(dir / "board" / "MORVELTI.CFG");
    StartedProgram program(dir / "board");
    auto end = program.Finish(1s);
    ASSERT_TRUE(end) << "still running after a second";
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(end->exit_status, 1);
    EXPECT_EQ(testing_support::WithoutAddress(end->output),
              "\r\n" + std::string(c.report) + " in module MORVELTI at address SSSS:OOOO\r\n");
    if (fifo_writer >= 0) close(fifo_writer);
    fifo_writer = -1;
  }
}

// Standard output is a pipe nobody reads any more: the report is lost, and
// the run ends as it would have.
TEST(SignalsEndToEnd, ReportToAClosedPipeChangesNothingElse) {
  struct Case {
    const char* name;
    bool read_only_header;  // stops pass 1 with a report
    std::vector<int> at_start;  // signals there before the first step
    int status;
  };
  const Case cases[] = {
      {"failure report", true, {}, 1},
      {"break", false, {SIGTERM}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path board = dir / "board";
    MakeBoard(board, "EZY\\", {{"EZY/AREA1", 3}});
    if (c.read_only_header) {
      WriteFile(board / "EZY" / "AREA1" / "FL00002.ASC", "old");
      fs::permissions(board / "EZY" / "AREA1" / "FL00002.ASC", fs::perms(0444));
    }
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);  // the reader has gone
    StartOptions options;
    options.stdout_fd = pipe_fds[1];
    options.signals_at_start = c.at_start;
    StartedProgram program(board, options);
    close(pipe_fds[1]);
    auto end = program.Finish();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exit_status, c.status);
  }
}

}  // namespace
}  // namespace morvelti
