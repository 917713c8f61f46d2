// Signals sent to a running program, and a report that has nowhere to go:
// a run asked to stop always ends as broken off, never by the signal itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <thread>

#include "../support/board.h"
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

// A configuration file that never ends, or never sends: a stop signal ends
// the run as a break within moments.
TEST(SignalsEndToEnd, StopSignalEndsAConfigurationReadThatWouldNotEnd) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  int fifo_writer = -1;
  const Case cases[] = {
      {"link to /dev/zero",
       [](const fs::path& config) { fs::create_symlink("/dev/zero", config); }},
      {"FIFO held open by a silent writer",
       [&fifo_writer](const fs::path& config) {
         ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
         fifo_writer = open(config.c_str(), O_RDWR);  // never writes
         ASSERT_GE(fifo_writer, 0);
       }},
  };
  for (const Case& c : cases) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal_number));
      TempDir dir;
      fs::create_directories(dir / "board");
      c.make(dir / "board" / "MORVELTI.CFG");
      StartedProgram program(dir / "board");
      ASSERT_TRUE(testing_support::WaitUntilCatching(program.pid(), signal_number));
      // Inside the read, where it can be seen: the FIFO's read waits.
      if (fifo_writer >= 0) {
        EXPECT_TRUE(testing_support::WaitUntilWaitingForInput(program.pid()));
      }
      kill(program.pid(), signal_number);
      auto end = program.Finish(5s);
      ASSERT_TRUE(end) << "still reading after the signal";
      EXPECT_EQ(end->signal, 0);
      EXPECT_EQ(end->exit_status, 3);
      EXPECT_EQ(end->output, "*Break*");
    }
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
