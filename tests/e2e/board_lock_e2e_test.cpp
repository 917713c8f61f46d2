// Runs that overlap on one board, and a run killed halfway: the built
// program on real directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/board.h"
#include "../support/proc.h"
#include "../support/report_text.h"
#include "../support/run_program.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ExpectedHeader;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::ProgramEnd;
using testing_support::StartedProgram;
using testing_support::StartOptions;

// The exit status of a started run, or -1 when it did not exit normally
// (or had not ended after two minutes).
int ExitStatus(StartedProgram& program) {
  std::optional<ProgramEnd> end = program.Finish(std::chrono::minutes(2));
  return end ? end->exit_status : -1;
}

// Polls `ready` until it holds or a generous deadline passes.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ready();
}

// Whether a process has its handler for SIGTERM in place: from then on a
// SIGTERM is a break, not the end of the process.
bool CatchesTerm(pid_t pid) { return testing_support::CatchesSignal(pid, SIGTERM); }

// The lock of an area directory, held as another run holds it (the lock
// file made as a run of this user would) until Release or the end.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& directory)
      : fd_(open((directory / ".morvelti-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock first_byte {};
    first_byte.l_type = F_WRLCK;
    first_byte.l_whence = SEEK_SET;
    first_byte.l_len = 1;
    held_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &first_byte) == 0;
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// Standard error into a file of the test's own, to be read while the
// program runs.
struct ErrorFile {
  explicit ErrorFile(const fs::path& path_)
      : path(path_), fd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~ErrorFile() {
    if (fd >= 0) close(fd);
  }
  std::string Text() const { return ReadFile(path); }
  fs::path path;
  int fd;
};

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find("morvelti-new") != std::string::npos) names.push_back(name);
  }
  return names;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Every header file in the area directories, each whole with one of
// `titles`; returns the titles found.
std::set<std::string> TitlesOnBoard(const fs::path& board, const std::string& base_path,
                                    const std::vector<std::string>& titles, int areas) {
  std::set<std::string> found;
  for (int area = 1; area <= areas; ++area) {
    fs::path dir = board / ("AREA" + std::to_string(area));
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("FL0", 0) != 0) continue;
      std::string bytes = ReadFile(entry.path());
      bool whole = false;
      for (const std::string& title : titles) {
        if (bytes == ExpectedHeader(base_path, title)) {
          found.insert(title);
          whole = true;
        }
      }
      EXPECT_TRUE(whole) << entry.path() << " holds " << bytes.size() << " bytes";
    }
    EXPECT_TRUE(Temporaries(dir).empty()) << dir;
  }
  return found;
}

// Runs started together on one board, with one configuration or with two
// that differ in their title: every run ends normally and in full, one
// after the other, so that each header file is whole and all of them come
// from the same run, the last one.
TEST(BoardLock, RunsStartedTogetherEachRunInFullOneAfterTheOther) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  for (int area = 1; area <= 2; ++area)
    for (int i = 1; i <= 100; ++i)
      WriteFile(board / ("AREA" + std::to_string(area)) / ("FLT" + std::to_string(i) + ".BBS"),
                "");
  const std::vector<std::string> titles = {"THE FIRST TITLE", "THE SECOND TITLE"};
  const int kRuns = 3;
  // Each run has a working directory of its own: "same" ones with one
  // configuration, "mixed" ones with the two titles in turn.
  for (int run = 0; run < kRuns; ++run) {
    WriteFile(dir / ("same" + std::to_string(run)) / "MORVELTI.CFG",
              ConfigText(base_path, titles[0]));
    WriteFile(dir / ("mixed" + std::to_string(run)) / "MORVELTI.CFG",
              ConfigText(base_path, titles[static_cast<std::size_t>(run % 2)]));
  }
  for (const std::string kind : {"same", "mixed"}) {
    for (int round = 0; round < 3; ++round) {
      StartOptions gated;
      ASSERT_EQ(pipe(gated.gate), 0);
      std::vector<std::unique_ptr<StartedProgram>> runs;
      for (int run = 0; run < kRuns; ++run)
        runs.push_back(std::make_unique<StartedProgram>(dir / (kind + std::to_string(run)), gated));
      close(gated.gate[0]);
      close(gated.gate[1]);  // all start now
      for (auto& run : runs) {
        std::optional<ProgramEnd> end = run->Finish(std::chrono::minutes(2));
        ASSERT_TRUE(end) << kind << round;
        EXPECT_EQ(end->exit_status, 0) << kind << round;
        EXPECT_EQ(end->output, "");
      }
      EXPECT_EQ(TitlesOnBoard(board, base_path, titles, 2).size(), 1u) << kind << round;
    }
  }
}

// A run that finds the board's lock held waits for it without writing, a
// break (here SIGTERM) ends the wait with status 3, and a waiting run goes
// on in full once the lock is let go.
TEST(BoardLock, ASecondRunWaitsForTheLockAndABreakEndsTheWait) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 3}});
  // Another run has the board: the lock of its first area directory, as
  // every host takes it.
  int lock = open((board / "AREA1" / ".morvelti-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  struct flock first_byte {};
  first_byte.l_type = F_WRLCK;
  first_byte.l_whence = SEEK_SET;
  first_byte.l_len = 1;
  ASSERT_EQ(fcntl(lock, F_SETLK, &first_byte), 0);

  StartedProgram broken(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(broken.pid()); }));
  kill(broken.pid(), SIGTERM);
  std::optional<ProgramEnd> broken_end = broken.Finish(std::chrono::minutes(2));
  ASSERT_TRUE(broken_end);
  EXPECT_EQ(broken_end->exit_status, 3);
  EXPECT_EQ(broken_end->output, "*Break*");
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());

  StartedProgram waiting(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(waiting.pid()); }));
  // Whatever the moment, it cannot end or write while the lock is held.
  const char state = testing_support::ProcessState(waiting.pid());
  EXPECT_TRUE(state != 0 && state != 'Z' && state != 'X') << "state " << state;
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());
  close(lock);
  EXPECT_EQ(ExitStatus(waiting), 0);
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)),
            (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC", "FL00003.ASC"}));
}

// Two users' runs on a board whose directory only its owner may list (root's,
// 0711), with an area directory of the other user's: each run locks the area
// directory, which it must list and write in anyway, so they take turns and
// neither's sweep removes the other's temporary files. Started together,
// round after round, both end normally with every header file whole.
TEST(BoardLock, RunsOfTwoUsersOnABoardOnlyItsOwnerMayListTakeTurns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const auto nobody = testing_support::NobodyUser();
  if (!nobody) GTEST_SKIP() << "no user nobody";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  // A copy of the program that the other user may run.
  const std::optional<fs::path> program =
      testing_support::ProgramCopyForUser(dir.path(), nobody->first, nobody->second);
  if (!program) GTEST_SKIP() << "user nobody may not run a copy of the program in " << dir.path();
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  for (int i = 1; i <= 3000; ++i) WriteFile(board / "AREA1" / ("FLT" + std::to_string(i) + ".BBS"), "");
  // Header files both users may replace: a replacement keeps their bits.
  for (const std::string& name : testing_support::HeaderNames(1, 1, 100)) {
    WriteFile(board / "AREA1" / name, "old");
    fs::permissions(board / "AREA1" / name, fs::perms(0666));
  }
  ASSERT_EQ(chown((board / "AREA1").c_str(), nobody->first, nobody->second), 0);
  fs::permissions(board, fs::perms(0711));
  for (const char* user : {"root", "nobody"}) {
    WriteFile(dir / user / "MORVELTI.CFG", ConfigText(base_path));
    fs::permissions(dir / user, fs::perms(0777));
  }
  // Each user's run, from the copy; standard output and error in files of
  // the run's directory that the launcher reads back.
  auto options_of = [&](const std::string& user) {
    StartOptions options;
    options.program = program->string();
    if (user == "nobody") {
      options.uid = nobody->first;
      options.gid = nobody->second;
    }
    return options;
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartOptions root_options = options_of("root"), nobody_options = options_of("nobody");
    ASSERT_EQ(pipe(root_options.gate), 0);
    std::copy(std::begin(root_options.gate), std::end(root_options.gate), nobody_options.gate);
    StartedProgram root_run(dir / "root", root_options);
    StartedProgram nobody_run(dir / "nobody", nobody_options);
    close(root_options.gate[0]);
    close(root_options.gate[1]);  // both start now
    const pid_t pids[2] = {root_run.pid(), nobody_run.pid()};
    int run_index = 0;
    for (auto [user, run] : {std::pair{"root", &root_run}, std::pair{"nobody", &nobody_run}}) {
      std::optional<ProgramEnd> end = run->Finish(std::chrono::minutes(2));
      ASSERT_TRUE(end) << user << "'s run did not end";
      EXPECT_EQ(end->exit_status, 0) << user;
      EXPECT_EQ(end->output, "") << user;
      // A run that found the other's lock said whose it waited for.
      const std::string waited = "morvelti: waiting for the lock of " + base_path +
                                 "AREA1, held by process " +
                                 std::to_string(pids[1 - run_index]) + "\n";
      EXPECT_TRUE(end->error_output.empty() || end->error_output == waited)
          << user << ": " << end->error_output;
      ++run_index;
    }
    EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)).size(),
              100u);
    EXPECT_TRUE(Temporaries(board / "AREA1").empty());
  }

  // A lock file this user may not open for writing (root's, whichever run
  // made it): no lock can be had, so the run stops before it writes, and
  // says why.
  ASSERT_EQ(chown((board / "AREA1" / ".morvelti-lock").c_str(), 0, 0), 0);
  fs::permissions(board / "AREA1" / ".morvelti-lock", fs::perms(0600));
  WriteFile(dir / "nobody" / "MORVELTI.CFG", ConfigText(base_path, "ANOTHER TITLE"));
  std::optional<ProgramEnd> refused =
      StartedProgram(dir / "nobody", options_of("nobody")).Finish(std::chrono::minutes(2));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->exit_status, 1);
  EXPECT_EQ(testing_support::WithoutAddress(refused->output),
            "\r\nPath/File access error in line 1000 of module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(refused->error_output,
            "morvelti: cannot lock " + base_path + "AREA1: Permission denied\n");
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)).size(),
            100u);
}

// A run that finds the board locked says so at once, naming the area
// directory and the process that holds it, and writes nothing while it
// waits; --wait bounds the wait: when the time is up, with nothing
// written, the run ends with the report of a locked file and status 75.
TEST(BoardLock, AWaitingRunSaysSoAtOnceAndWaitBoundsTheWait) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 3}});
  HeldLock held(board / "AREA1");
  ASSERT_TRUE(held.held());
  const std::string area = base_path + "AREA1";
  const std::string holder = "held by process " + std::to_string(getpid());
  const struct {
    const char* argument;
    std::string error;
  } bounded[] = {
      {"--wait=0", "morvelti: cannot lock " + area + ": " + holder + "\n"},
      {"--wait=1", "morvelti: waiting up to 1 second for the lock of " + area + ", " + holder +
                       "\nmorvelti: cannot lock " + area + ": " + holder + " for 1 second\n"},
  };
  for (const auto& c : bounded) {
    SCOPED_TRACE(c.argument);
    testing_support::ProgramResult result = RunProgram(dir.path(), {}, {c.argument});
    EXPECT_EQ(result.exit_status, 75);
    EXPECT_EQ(testing_support::WithoutAddress(result.output),
              "\r\nPermission denied in line 1000 of module MORVELTI at address SSSS:OOOO\r\n");
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(Listing(board / "AREA1"), (std::set<std::string>{".morvelti-lock", "FLT1.BBS",
                                                                "FLT2.BBS", "FLT3.BBS"}));
  }

  // Without a bound it waits as long as it takes, and goes on in full once
  // the lock is let go.
  ErrorFile error(dir / "waiting.err");
  StartOptions options;
  options.stderr_fd = error.fd;
  StartedProgram waiting(dir.path(), options);
  const std::string told = "morvelti: waiting for the lock of " + area + ", " + holder + "\n";
  ASSERT_TRUE(WaitUntil([&] { return error.Text() == told; })) << error.Text();
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());
  held.Release();
  EXPECT_EQ(ExitStatus(waiting), 0);
  EXPECT_EQ(error.Text(), told);
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)),
            testing_support::HeaderNames(1, 1, 3));
}

// On a terminal the wait shows at once below the banner, with nothing
// written, and the run goes on once the lock goes.
TEST(BoardLock, OnATerminalTheWaitShowsOnTheScreenAtOnce) {
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 1}});
  HeldLock held(board / "AREA1");
  ASSERT_TRUE(held.held());
  testing_support::TmuxSession tmux(dir.path(), MORVELTI_BINARY);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("AREA1 LOCKED BY PROCESS " + std::to_string(getpid()) + ", WAITING"))
      << tmux.Text();
  EXPECT_NE(tmux.Text().find("MORVELTI - FILE AREA HEADERS FOR EZYCOM"), std::string::npos)
      << tmux.Text();
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());
  held.Release();
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Text();
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)),
            testing_support::HeaderNames(1, 1, 1));
}

// A run of another user that may write anywhere by its capability
// (CAP_DAC_OVERRIDE, as a systemd unit's AmbientCapabilities= gives it)
// writes in root's area directory, so it takes its lock: it waits for the
// lock another run holds, and says so, like any run.
TEST(BoardLock, ARunThatMayWriteByItsCapabilityWaitsForTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const auto nobody = testing_support::NobodyUser();
  if (!nobody) GTEST_SKIP() << "no user nobody";
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no " << setpriv << " (util-linux)";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const std::optional<fs::path> program =
      testing_support::ProgramCopyForUser(dir.path(), nobody->first, nobody->second);
  if (!program) GTEST_SKIP() << "user nobody may not run a copy of the program in " << dir.path();
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir / "run", base_path, {});
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 2}});
  fs::permissions(board / "AREA1", fs::perms(0755));  // root's: only root may write in it
  HeldLock held(board / "AREA1");
  ASSERT_TRUE(held.held());

  // As nobody, with the capability in its effective set.
  auto as_capable_nobody = [&](const std::string& path) {
    StartOptions options;
    options.program = setpriv;
    options.name = "setpriv";
    options.arguments = {"--reuid=" + std::to_string(nobody->first),
                         "--regid=" + std::to_string(nobody->second), "--clear-groups",
                         "--inh-caps=+dac_override", "--ambient-caps=+dac_override", path};
    return options;
  };
  std::optional<ProgramEnd> probe =
      StartedProgram(dir / "run", as_capable_nobody("/bin/true")).Finish(std::chrono::minutes(1));
  if (!probe || probe->exit_status != 0)
    GTEST_SKIP() << "setpriv may not give nobody CAP_DAC_OVERRIDE here: "
                 << (probe ? probe->error_output : std::string("it did not end"));

  ErrorFile error(dir / "capable.err");
  StartOptions options = as_capable_nobody(program->string());
  options.stderr_fd = error.fd;
  StartedProgram capable(dir / "run", options);
  const std::string told = "morvelti: waiting for the lock of " + base_path +
                           "AREA1, held by process " + std::to_string(getpid()) + "\n";
  WaitUntil([&] { return !error.Text().empty(); });
  ASSERT_EQ(error.Text(), told);
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());
  held.Release();
  EXPECT_EQ(ExitStatus(capable), 0) << error.Text();
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)),
            testing_support::HeaderNames(1, 1, 2));
}

// Two boards that share their area directories in the other order (b1:
// AREA1 is X, AREA2 is Y; b2: AREA1 is Y, AREA2 is X), run together round
// after round: each run takes the two locks in the same order, so both end,
// each in full, with every header file whole.
TEST(BoardLock, BoardsThatShareDirectoriesInAnotherOrderBothFinish) {
  TempDir dir;
  for (const char* shared : {"X", "Y"})
    for (int i = 1; i <= 150; ++i)
      WriteFile(dir / shared / ("FLT" + std::to_string(i) + ".BBS"), "");
  const std::string bases[2] = {(dir / "b1").string() + "/", (dir / "b2").string() + "/"};
  fs::create_directories(dir / "b1");
  fs::create_directories(dir / "b2");
  fs::create_directory_symlink(dir / "X", dir / "b1" / "AREA1");
  fs::create_directory_symlink(dir / "Y", dir / "b1" / "AREA2");
  fs::create_directory_symlink(dir / "Y", dir / "b2" / "AREA1");
  fs::create_directory_symlink(dir / "X", dir / "b2" / "AREA2");
  WriteFile(dir / "run1" / "MORVELTI.CFG", ConfigText(bases[0]));
  WriteFile(dir / "run2" / "MORVELTI.CFG", ConfigText(bases[1]));
  const std::set<std::string> headers = {ExpectedHeader(bases[0]), ExpectedHeader(bases[1])};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartOptions gated;
    ASSERT_EQ(pipe(gated.gate), 0);
    StartedProgram first(dir / "run1", gated), second(dir / "run2", gated);
    close(gated.gate[0]);
    close(gated.gate[1]);  // both start now
    for (StartedProgram* run : {&first, &second}) {
      std::optional<ProgramEnd> end = run->Finish(std::chrono::minutes(1));
      ASSERT_TRUE(end) << "a run did not end: the two wait for each other";
      EXPECT_EQ(end->exit_status, 0);
      EXPECT_EQ(end->output, "");
    }
    for (const char* shared : {"X", "Y"}) {
      for (const std::string& name : testing_support::HeaderNames(1, 1, 100))
        EXPECT_EQ(headers.count(ReadFile(dir / shared / name)), 1u) << shared << "/" << name;
      EXPECT_TRUE(Temporaries(dir / shared).empty()) << shared;
    }
  }
}

// An area directory under two names (AREA2 a link to AREA1) is one
// directory: locked once, with the files the run is writing there its own
// under either name, and a run ends normally with both passes' files. Its
// first pass leaves files waiting for their install when the second one
// searches the directory.
TEST(BoardLock, AnAreaDirectoryUnderTwoNamesIsLockedOnce) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 120}});
  fs::create_directory_symlink("AREA1", board / "AREA2");
  testing_support::ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "");
  std::vector<std::string> names = testing_support::HeaderNames(1, 1, 100);
  for (const std::string& name : testing_support::HeaderNames(2, 1, 100)) names.push_back(name);
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)), names);
  EXPECT_TRUE(Temporaries(board / "AREA1").empty());
}

// The lock file gives no more than its area directory: read and write for
// the directory's owner, and for its group and others only where the
// directory lets them write, whatever the run's umask; a root run in
// another user's directory gives it to that user and group.
TEST(BoardLock, TheLockFileIsAsOpenAsItsDirectory) {
  const auto nobody = testing_support::NobodyUser();
  const struct {
    unsigned directory;
    bool nobodys;
    unsigned lock_file;
  } cases[] = {{0755, false, 0644}, {0775, false, 0664}, {01777, false, 0666}, {0755, true, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.directory) + (c.nobodys ? " of nobody's" : ""));
    if (c.nobodys && (geteuid() != 0 || !nobody)) continue;
    TempDir dir;
    const fs::path board = dir / "board";
    testing_support::MakeBoard(dir.path(), board.string() + "/", {{"board/AREA1", 1}});
    ASSERT_EQ(chmod((board / "AREA1").c_str(), c.directory), 0);
    if (c.nobodys) {
      ASSERT_EQ(chown((board / "AREA1").c_str(), nobody->first, nobody->second), 0);
    }
    const mode_t umask_before = umask(077);
    testing_support::ProgramResult result = RunProgram(dir.path());
    umask(umask_before);
    EXPECT_EQ(result.exit_status, 0) << result.output << result.error;
    struct stat lock {}, area {};
    ASSERT_EQ(lstat((board / "AREA1" / ".morvelti-lock").c_str(), &lock), 0);
    ASSERT_EQ(stat((board / "AREA1").c_str(), &area), 0);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_mode & 07777, c.lock_file);
    EXPECT_EQ(lock.st_uid, area.st_uid);
    EXPECT_EQ(lock.st_gid, area.st_gid);
    EXPECT_EQ(Listing(board / "AREA1"),
              (std::set<std::string>{".morvelti-lock", "FL00001.ASC", "FLT1.BBS"}));
  }
}

// A run killed while it writes leaves its temporary files; the next run
// removes them and ends normally with every header file whole.
TEST(BoardLock, ARunAfterAKilledOneRemovesItsTemporaryFiles) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  // AREA2's many file areas keep pass 1's files waiting for their install
  // while the run goes on; a try that does not catch it with them there is
  // made again.
  testing_support::MakeBoard(dir.path(), base_path,
                             {{"board/AREA1", 2000}, {"board/AREA2", 32767}});
  for (int attempt = 1;; ++attempt) {
    ASSERT_LE(attempt, 20) << "the run was never killed with its temporary files there";
    StartedProgram killed(dir.path());
    std::optional<ProgramEnd> end;
    bool seen = false;
    while (!(seen = !Temporaries(board / "AREA1").empty()) &&
           !(end = killed.Finish(std::chrono::milliseconds(0)))) {
    }
    if (!seen) continue;  // it ended first
    kill(killed.pid(), SIGKILL);
    end = killed.Finish(std::chrono::minutes(2));
    ASSERT_TRUE(end);
    if (!Temporaries(board / "AREA1").empty()) {  // killed before its install
      EXPECT_EQ(end->signal, SIGKILL);
      break;
    }
  }

  testing_support::ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)).size(),
            100u);
  EXPECT_TRUE(Temporaries(board / "AREA1").empty());
}

}  // namespace
}  // namespace morvelti
