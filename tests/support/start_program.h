#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc.h"
#include "temp_dir.h"

namespace morvelti::testing_support {

// How a program started by StartProgram is run. Standard input is
// /dev/null and there is no controlling terminal, so no screen is drawn,
// unless a terminal is given.
struct StartOptions {
  // Run as this user (and its group), when set; the test runs as root.
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  // Blocked from before the fork: a signal sent to the program before its
  // own handlers are installed waits instead of taking its default action.
  std::vector<int> blocked_signals;
  // Sent to the program by itself just before it starts, blocked: they
  // are surely there before its first step.
  std::vector<int> signals_at_start;
  // Standard output and standard error: these descriptors when >= 0,
  // otherwise files that Finish reads back.
  int stdout_fd = -1;
  int stderr_fd = -1;
  // The file to read as the program's own; the built program when empty.
  std::string program;
  // The name it is started under (its argv[0]); "morvelti" when empty. A
  // program of many commands, like mtools, takes its command from it.
  std::string name;
  // Its arguments after its name, and variables added to the test's own
  // environment.
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  // A pseudo-terminal's device (its slave side) to be the program's
  // controlling terminal and standard input, of `rows` x `columns`, when
  // set; the test reads the other side.
  std::string terminal;
  unsigned short rows = 25;
  unsigned short columns = 80;
  // A pipe whose read end the program waits on before it starts, until
  // every write end is closed: runs started with one gate start together
  // once the test closes its ends. {-1, -1} for none.
  int gate[2] = {-1, -1};
  // Limits of its own, set as `ulimit` sets them (the soft limit) just
  // before it starts: RLIMIT_NOFILE, RLIMIT_FSIZE, RLIMIT_AS and the rest.
  std::vector<std::pair<int, rlim_t>> limits;
};

// How a program ended: by exit (exit_status), or by a signal (signal).
struct ProgramEnd {
  int exit_status = -1;
  int signal = 0;
  std::string output;        // standard output, when it went to a file
  std::string error_output;  // standard error, when it went to a file
  double cpu_seconds = 0;    // processor time, user and system
  long peak_kib = 0;         // peak resident memory
};

// The built program running in `directory`.
class StartedProgram {
 public:
  StartedProgram(const std::filesystem::path& directory, const StartOptions& options = {})
      : out_(directory.parent_path() / (directory.filename().string() + ".out")),
        err_(directory.parent_path() / (directory.filename().string() + ".err")),
        read_output_(options.stdout_fd < 0),
        read_error_(options.stderr_fd < 0) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signal_number : options.blocked_signals) sigaddset(&blocked, signal_number);
    for (int signal_number : options.signals_at_start) sigaddset(&blocked, signal_number);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // leaves the test's terminal behind
      signal(SIGPIPE, SIG_DFL);
      if (options.gate[0] >= 0) {
        close(options.gate[1]);
        char byte;
        while (read(options.gate[0], &byte, 1) > 0) {
        }
        close(options.gate[0]);
      }
      if (chdir(directory.c_str()) != 0) _exit(126);
      // A session leader's first terminal opened becomes its controlling one.
      int null_fd = options.terminal.empty() ? open("/dev/null", O_RDONLY)
                                             : open(options.terminal.c_str(), O_RDWR);
      if (null_fd < 0) _exit(126);
      if (!options.terminal.empty()) {
        winsize size{};
        size.ws_row = options.rows;
        size.ws_col = options.columns;
        ioctl(null_fd, TIOCSWINSZ, &size);
      }
      int out_fd = options.stdout_fd >= 0
                       ? options.stdout_fd
                       : open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err_fd = options.stderr_fd >= 0
                       ? options.stderr_fd
                       : open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null_fd, STDIN_FILENO);
      dup2(out_fd, STDOUT_FILENO);
      dup2(err_fd, STDERR_FILENO);
      // The program gets the three standard streams and nothing else of
      // the test's: a limit of open files is then the program's alone.
#ifdef SYS_close_range
      syscall(SYS_close_range, 3u, ~0u, 0u);
#else
      for (int fd = 3; fd < 1024; ++fd) close(fd);
#endif
      if (options.gid && (setgroups(0, nullptr) != 0 || setgid(*options.gid) != 0)) _exit(125);
      if (options.uid && setuid(*options.uid) != 0) _exit(125);
      for (const auto& [name, value] : options.environment)
        setenv(name.c_str(), value.c_str(), 1);
      for (const auto& [resource, value] : options.limits) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0) _exit(124);
        limit.rlim_cur = value;
        if (setrlimit(resource, &limit) != 0) _exit(124);
      }
      for (int signal_number : options.signals_at_start) raise(signal_number);  // stays pending
      const std::string program = options.program.empty() ? MORVELTI_BINARY : options.program;
      const std::string name = options.name.empty() ? "morvelti" : options.name;
      std::vector<char*> argv{const_cast<char*>(name.c_str())};
      for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A descriptor that becomes readable when the program ends: Finish
    // sleeps on it instead of asking again and again. -1 on a kernel
    // without pidfd_open (before Linux 5.3).
#ifdef SYS_pidfd_open
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
  }
  ~StartedProgram() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
    std::filesystem::remove(err_, ignored);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }

  /// Waits for the program to end, at most `timeout`; nullopt when it is
  /// still running then (it is left running). 0 only looks.
  std::optional<ProgramEnd> Finish(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    if (pid_ <= 0) return std::nullopt;
    if (!ended_ && !EndsWithin(timeout)) return std::nullopt;
    return Wait();
  }

  /// Waits for the program to end, however long it takes, in one blocking
  /// wait that takes nothing from the program while it runs.
  std::optional<ProgramEnd> Wait() {
    if (pid_ <= 0) return std::nullopt;
    if (!ended_) {
      int status = 0;
      rusage usage{};
      pid_t done;
      while ((done = wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
      }
      if (done != pid_) return std::nullopt;
      ended_ = true;
      if (WIFEXITED(status)) end_.exit_status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
      end_.cpu_seconds =
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      end_.peak_kib = usage.ru_maxrss;
      if (read_output_) end_.output = ReadFile(out_);
      if (read_error_) end_.error_output = ReadFile(err_);
    }
    return end_;
  }

 private:
  // Whether the program ends (or has ended) within `timeout`; it is not
  // reaped, so its pid stays its own until Wait.
  bool EndsWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const int wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
      if (pidfd_ >= 0) {
        pollfd ended{pidfd_, POLLIN, 0};
        const int ready = poll(&ended, 1, wait_ms);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
        continue;
      }
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
      if (info.si_pid == pid_) return true;
      if (wait_ms == 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 2)));
    }
  }

  std::filesystem::path out_;
  std::filesystem::path err_;
  bool read_output_;
  bool read_error_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  ProgramEnd end_;
};

// The user "nobody", when the system has one.
inline std::optional<std::pair<uid_t, gid_t>> NobodyUser() {
  const passwd* user = getpwnam("nobody");
  if (user == nullptr || user->pw_uid == 0) return std::nullopt;
  return std::make_pair(user->pw_uid, user->pw_gid);
}

// A copy of the built program in `dir` that the user `uid`/`gid` may run:
// the build tree may lie in a directory only its owner can enter (a
// checkout in root's home), where another user cannot reach the program
// itself. `dir` and the directories above it must let that user through.
// nullopt when the user still may not run the copy.
inline std::optional<std::filesystem::path> ProgramCopyForUser(const std::filesystem::path& dir,
                                                               uid_t uid, gid_t gid) {
  const std::filesystem::path copy = dir / "morvelti";
  std::error_code error;
  std::filesystem::copy_file(MORVELTI_BINARY, copy,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) return std::nullopt;
  std::filesystem::permissions(copy, std::filesystem::perms(0755), error);
  if (error) return std::nullopt;
  // Asked of the kernel as that user, not worked out from the modes.
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
    _exit(access(copy.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  return copy;
}

// What /proc tells of a process: its state letter ('R', 'S', 'Z', ...;
// 0 when it is gone) and the system call it is blocked in (-1 when it is
// running or gone).
inline char ProcessState(pid_t pid) {
  const std::string text = ProcText(pid, "stat");
  std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}
inline long BlockedSyscall(pid_t pid) {
  std::istringstream file(ProcText(pid, "syscall"));
  std::string first;
  if (!(file >> first) || first == "running") return -1;
  try {
    return std::stol(first);
  } catch (...) {
    return -1;
  }
}

// Waits until `pid` sleeps in a wait for input (poll or read), at most
// `timeout`; false when it did not.
inline bool WaitUntilWaitingForInput(pid_t pid,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const long call = BlockedSyscall(pid);
    if (ProcessState(pid) == 'S' && (call == SYS_read ||
#ifdef SYS_poll
                                     call == SYS_poll ||
#endif
                                     call == SYS_ppoll))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Whether `pid` sleeps in a write, or in a poll for room to write (a poll
// that asks POLLOUT of one of its descriptors): its output is blocked.
inline bool BlockedWriting(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::istringstream call(ProcText(pid, "syscall"));
  long number = -1;
  std::string fds_text, count_text;
  if (!(call >> number >> fds_text >> count_text)) return false;
  if (number == SYS_write) return true;
  const bool poll = number == SYS_ppoll
#ifdef SYS_poll
                    || number == SYS_poll
#endif
      ;
  if (!poll) return false;
  const unsigned long fds = std::stoul(fds_text, nullptr, 16);
  const unsigned long count = std::stoul(count_text, nullptr, 16);
  if (count == 0 || count > 16) return false;
  // The pollfd array, read from the program's memory.
  std::vector<pollfd> requests(count);
  std::ifstream memory("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  memory.seekg(static_cast<std::streamoff>(fds));
  if (!memory.read(reinterpret_cast<char*>(requests.data()),
                   static_cast<std::streamsize>(requests.size() * sizeof(pollfd))))
    return false;
  return std::any_of(requests.begin(), requests.end(),
                     [](const pollfd& request) { return (request.events & POLLOUT) != 0; });
}

// Waits until `pid` is blocked writing (BlockedWriting) twice in a row, at
// most `timeout`; false when it did not.
inline bool WaitUntilBlockedWriting(pid_t pid,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (BlockedWriting(pid)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (BlockedWriting(pid)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Waits until `pid` catches `signal_number` (its handler is installed), at
// most `timeout`.
inline bool WaitUntilCatching(pid_t pid, int signal_number,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (CatchesSignal(pid, signal_number)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Waits until `pid` has ended (gone, or a zombie nobody reaps), at most
// `timeout`.
inline bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const char state = ProcessState(pid);
    if (state == 0 || state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The first child of `pid`, or -1.
inline pid_t ChildOf(pid_t pid) {
  std::istringstream children(ProcText(pid, "task/" + std::to_string(pid) + "/children"));
  pid_t child = -1;
  if (children >> child) return child;
  return -1;
}

}  // namespace morvelti::testing_support
