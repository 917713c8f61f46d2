// Signals sent to a running program, and a report that has nowhere to go:
// a run asked to stop always ends as broken off, never by the signal itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <random>
#include <thread>

#include "../support/board.h"
#include "../support/report_text.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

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

// A pipe that nobody reads, filled to the brim: the next write into it
// waits. Its read end, to be closed when done.
int FullPipe(int* write_end) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(fds[1], block.data(), block.size()) > 0) {
  }
  for (char byte = 'x'; write(fds[1], &byte, 1) == 1;) {
  }
  fcntl(fds[1], F_SETFL, 0);  // the program writes as into any pipe
  *write_end = fds[1];
  return fds[0];
}

// Standard output and error a full pipe nobody reads, as a log pipe whose
// reader hangs: the run waits there until a break signal comes, then ends
// within two seconds of it, as a break or its stop ends it.
TEST(SignalsEndToEnd, ABreakEndsARunWhoseOutputIsAFullPipe) {
  struct Case {
    const char* what;
    int signal_number;
    bool read_only_header;  // a stop in pass 2, whose report blocks
    int status;
  } cases[] = {
      // The area scan's line for AREA2, a file, goes to standard error.
      {"SIGTERM at the area scan's line", SIGTERM, false, 3},
      {"SIGHUP at the area scan's line", SIGHUP, false, 3},
      {"SIGINT at the area scan's line", SIGINT, false, 3},
      // Pass 1's files are installed before the report, which blocks.
      {"SIGTERM at a stop's report", SIGTERM, true, 1},
  };
  if (!testing_support::CanWatchPrograms())
    GTEST_SKIP() << "cannot see what a program waits for (/proc/PID/syscall)";
  const std::string header = ExpectedHeader("EZY\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path board = dir / "board";
    MakeBoard(board, "EZY\\", {{"EZY/AREA1", 3}, {"EZY/AREA3", 2}});
    const fs::path area3 = board / "EZY" / "AREA3";
    if (c.read_only_header) {
      fs::rename(area3, board / "EZY" / "AREA2");
      WriteFile(board / "EZY" / "AREA2" / "FL00102.ASC", "old");
      fs::permissions(board / "EZY" / "AREA2" / "FL00102.ASC", fs::perms(0444));
    } else {
      WriteFile(board / "EZY" / "AREA2", "a file where an area directory goes");
    }
    int write_end = -1;
    const int read_end = FullPipe(&write_end);
    ASSERT_GE(read_end, 0);
    StartOptions options;
    options.stdout_fd = options.stderr_fd = write_end;
    StartedProgram program(board, options);
    close(write_end);
    ASSERT_TRUE(testing_support::WaitUntilBlockedWriting(program.pid()));
    ASSERT_EQ(kill(program.pid(), c.signal_number), 0);
    const auto signalled = std::chrono::steady_clock::now();
    auto end = program.Finish(std::chrono::seconds(10));
    const auto taken = std::chrono::steady_clock::now() - signalled;
    close(read_end);
    ASSERT_TRUE(end) << "still waiting for its output";
    EXPECT_LE(taken, std::chrono::seconds(2));
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(end->exit_status, c.status);
    // Nothing was begun at the scan; at the stop, pass 1's files and
    // pass 2's first are in place, the read-only one untouched.
    EXPECT_EQ(HeaderFiles(board / "EZY" / "AREA1", header).size(), c.read_only_header ? 3u : 0u);
    if (c.read_only_header) {
      EXPECT_EQ(testing_support::ReadFile(board / "EZY" / "AREA2" / "FL00102.ASC"), "old");
      EXPECT_EQ(testing_support::ReadFile(board / "EZY" / "AREA2" / "FL00101.ASC"), header);
    }
    for (const fs::path& area : {board / "EZY" / "AREA1", board / "EZY" / "AREA2"}) {
      if (!fs::is_directory(area)) continue;
      for (const auto& entry : fs::directory_iterator(area))
        EXPECT_EQ(entry.path().string().find(".morvelti-new"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace morvelti
