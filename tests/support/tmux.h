#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc.h"

namespace morvelti::testing_support {

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
      output.append(buffer.data(), n);
    pclose(pipe);
  }
  return output;
}

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

#ifdef MORVELTI_SLOW_CLOCK
// `command` (a program and its arguments, for a shell) with the program's
// steps slowed down (tests/support/slow_clock.cpp), for a test that types
// into a run still going: a board's run then lasts seconds, not
// milliseconds. A sanitizer build is told to accept the library before its
// own. (Either replaces what the environment had.)
inline std::string SlowedCommand(const std::string& command) {
  return "LD_PRELOAD=" MORVELTI_SLOW_CLOCK " ASAN_OPTIONS=verify_asan_link_order=0 " + command;
}
#endif

// The numbers of read(2), poll(2) and ppoll(2), as /proc/PID/syscall shows
// them (-1: the system has none).
#if defined(__x86_64__)
inline constexpr int kReadSyscall = 0, kPollSyscall = 7, kPpollSyscall = 271;
#elif defined(__aarch64__)
inline constexpr int kReadSyscall = 63, kPollSyscall = -1, kPpollSyscall = 73;
#elif defined(__i386__)
inline constexpr int kReadSyscall = 3, kPollSyscall = 168, kPpollSyscall = 309;
#else
inline constexpr int kReadSyscall = -1, kPollSyscall = -1, kPpollSyscall = -1;
#endif

// Whether a test can see what a program waits for: the system call it is
// in (/proc/PID/syscall) and its count of reads (/proc/PID/io).
inline bool CanWatchPrograms() {
  std::ifstream syscall("/proc/self/syscall"), io("/proc/self/io");
  std::string first;
  return kReadSyscall >= 0 && (syscall >> first) && io.good();
}

// One cell of a captured pane: its character (UTF-8) and PC colour.
struct PaneCell {
  std::string glyph;
  int colour = 7;
};

// A program running in a detached 80x25 tmux session of its own.
class TmuxSession {
 public:
  TmuxSession(const std::filesystem::path& directory, const std::string& command,
              int columns = 80, int rows = 25)
      : name_("morvelti-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)),
        program_(ProgramOf(command)) {
    // The shell prints the exit status and stays, so the pane can be read.
    std::string script = "cd '" + directory.string() + "' && " + command +
                         "; echo \"EXIT=\\$?\"; sleep 60";
    std::string start = "tmux -L " + name_ + " -f /dev/null new-session -d -s " + name_ +
                        " -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                        " \"" + script + "\"";
    started_ = std::system(start.c_str()) == 0;
  }
  ~TmuxSession() { Tmux("kill-server"); }

  /// The program a shell command line runs: its first word after the
  /// variables it sets (NAME=VALUE).
  static std::string ProgramOf(const std::string& command) {
    std::istringstream words(command);
    std::string word;
    while (words >> word) {
      const std::size_t equals = word.find('=');
      if (equals == std::string::npos || equals == 0 ||
          word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") <
              equals)
        return word;
    }
    return {};
  }

  bool started() const { return started_; }

  std::string Tmux(const std::string& arguments) const {
    return CommandOutput("tmux -L " + name_ + " " + arguments + " 2>/dev/null");
  }
  /// The pane's text, one line per row.
  std::string Text() const { return Tmux("capture-pane -p -t " + name_); }
  void SendKeys(const std::string& keys) const { Tmux("send-keys -t " + name_ + " " + keys); }

  /// Waits until the pane's text holds `needle`; false after `timeout`.
  bool WaitFor(const std::string& needle,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    return PollUntil([&] { return Text().find(needle) != std::string::npos; }, timeout);
  }

  /// The process of the program the pane runs (the shell's child running
  /// the command's first word); -1 when there is none (not yet, or no more).
  pid_t ProgramPid() const {
    const std::string shell = Tmux("display-message -p -t " + name_ + " '#{pane_pid}'");
    const pid_t parent = static_cast<pid_t>(std::atol(shell.c_str()));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat = ProcFile(static_cast<pid_t>(std::atol(pid.c_str())), "stat");
      std::size_t name_end = stat.rfind(')');
      if (name_end == std::string::npos) continue;
      std::istringstream fields(stat.substr(name_end + 2));
      char state = 0;
      long ppid = 0;
      fields >> state >> ppid;
      if (ppid != parent || parent <= 0 || state == 'Z') continue;
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path() / "exe", error) !=
          std::filesystem::weakly_canonical(program_, error))
        continue;  // the shell's own commands after the program
      return static_cast<pid_t>(std::atol(pid.c_str()));
    }
    return -1;
  }

  /// Waits until the program sleeps waiting to read a key from the terminal
  /// (a pause or the key prompt): a state only a key or a signal ends. False when the program ends first or after `timeout`. Needs
  /// /proc/PID/syscall (see CanWatchPrograms).
  bool WaitUntilWaitingForKey(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
    return PollUntil(
        [&] {
          pid_t pid = ProgramPid();
          if (pid < 0) return true;  // ended: the check below fails
          // Two looks with no read in between: one read, still blocked.
          if (!BlockedInRead(pid)) return false;
          unsigned long reads = ReadCalls(pid);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return BlockedInRead(pid) && ReadCalls(pid) == reads;
        },
        timeout) &&
           ProgramPid() >= 0;
  }

  /// How many read calls the program has made so far.
  static unsigned long ReadCalls(pid_t pid) {
    std::istringstream io(ProcFile(pid, "io"));
    for (std::string name; io >> name;) {
      unsigned long value = 0;
      io >> value;
      if (name == "syscr:") return value;
    }
    return 0;
  }

  /// Stops the program (SIGSTOP) and waits until it is stopped and the
  /// pane shows everything it wrote before.
  bool StopProgram() const {
    pid_t pid = ProgramPid();
    if (pid < 0 || kill(pid, SIGSTOP) != 0) return false;
    if (!PollUntil([&] { return State(pid) == 'T'; }, std::chrono::seconds(30))) return false;
    return ShowsAllOutput();
  }
  bool ContinueProgram() const {
    pid_t pid = ProgramPid();
    return pid >= 0 && kill(pid, SIGCONT) == 0;
  }

  /// Waits until the pane has taken in all that was written to its terminal
  /// so far: a title set after it shows once the pane has read the rest.
  bool ShowsAllOutput() const {
    const std::string marker = name_ + "-" + std::to_string(++markers_);
    int fd = ::open(Tty().c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) return false;
    const std::string osc = "\x1B]2;" + marker + "\x07";
    bool written = ::write(fd, osc.data(), osc.size()) == static_cast<ssize_t>(osc.size());
    ::close(fd);
    return written && PollUntil([&] {
      return Tmux("display-message -p -t " + name_ + " '#{pane_title}'").find(marker) !=
             std::string::npos;
    }, std::chrono::seconds(30));
  }

  /// Waits until `count` typed bytes wait unread in the terminal's input.
  bool WaitForTypedBytes(int count) const {
    int fd = ::open(Tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool arrived = PollUntil([&] {
      int waiting = 0;
      return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count;
    }, std::chrono::seconds(30));
    ::close(fd);
    return arrived;
  }

  /// The terminal device of the pane.
  std::string Tty() const {
    std::string tty = Tmux("display-message -p -t " + name_ + " '#{pane_tty}'");
    tty.erase(tty.find_last_not_of("\n") + 1);
    return tty;
  }

  /// The pane's rows as cells with their foreground colours.
  std::vector<std::vector<PaneCell>> Cells() const {
    return ParseCapture(Tmux("capture-pane -p -e -t " + name_));
  }

  static std::vector<std::vector<PaneCell>> ParseCapture(const std::string& captured) {
    // ANSI colour numbers 0..7 in PC order: black red green brown blue magenta cyan grey.
    static const int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::vector<std::vector<PaneCell>> rows(1);
    int colour = 7;
    for (std::size_t i = 0; i < captured.size();) {
      unsigned char byte = static_cast<unsigned char>(captured[i]);
      if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
        std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
        if (end == std::string::npos) break;
        if (captured[end] == 'm') {
          std::string params = captured.substr(i + 2, end - i - 2);
          std::vector<int> numbers;
          std::size_t at = 0;
          do {
            std::size_t next = params.find(';', at);
            std::string piece = params.substr(at, next == std::string::npos ? next : next - at);
            numbers.push_back(piece.empty() ? 0 : std::atoi(piece.c_str()));
            at = next == std::string::npos ? next : next + 1;
          } while (at != std::string::npos);
          for (int n : numbers) {
            if (n == 0 || n == 39) colour = 7;
            else if (n >= 30 && n <= 37) colour = kPcOfAnsi[n - 30];
            else if (n >= 90 && n <= 97) colour = kPcOfAnsi[n - 90] + 8;
          }
        }
        i = end + 1;
        continue;
      }
      if (byte == '\n') {
        rows.emplace_back();
        ++i;
        continue;
      }
      std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      rows.back().push_back(PaneCell{captured.substr(i, length), colour});
      i += length;
    }
    return rows;
  }

 private:
  template <typename Condition>
  static bool PollUntil(Condition condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  static std::string ProcFile(pid_t pid, const std::string& name) { return ProcText(pid, name); }
  static char State(pid_t pid) {
    std::string stat = ProcFile(pid, "stat");
    std::size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
  }
  static bool IsTerminal(pid_t pid, unsigned long fd) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
    return !error && (target == "/dev/tty" || target.rfind("/dev/pts/", 0) == 0);
  }
  // Asleep until a key comes: in read(2) of a terminal, or in poll(2) or
  // ppoll(2) with no time limit on a terminal among what it waits to read.
  static bool BlockedInRead(pid_t pid) {
    if (State(pid) != 'S') return false;
    std::istringstream call(ProcFile(pid, "syscall"));
    std::string number_text, first_text, second_text, third_text;
    call >> number_text >> first_text >> second_text >> third_text;
    if (number_text.empty() || number_text.find_first_not_of("0123456789") != std::string::npos ||
        third_text.empty())
      return false;
    const int number = std::stoi(number_text);
    const unsigned long first = std::stoul(first_text, nullptr, 16);
    const unsigned long second = std::stoul(second_text, nullptr, 16);
    const unsigned long third = std::stoul(third_text, nullptr, 16);
    if (number == kReadSyscall) return IsTerminal(pid, first);
    const bool forever = (number == kPollSyscall && (third & 0xFFFFFFFFul) == 0xFFFFFFFFul) ||
                         (number == kPpollSyscall && third == 0);
    if (!forever || second == 0 || second > 16) return false;
    // The pollfd array, read from the program's memory.
    std::ifstream memory("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
    std::vector<pollfd> requests(second);
    memory.seekg(static_cast<std::streamoff>(first));
    if (!memory.read(reinterpret_cast<char*>(requests.data()),
                     static_cast<std::streamsize>(requests.size() * sizeof(pollfd))))
      return false;
    for (const pollfd& request : requests)
      if (request.fd >= 0 && (request.events & POLLIN) != 0 &&
          IsTerminal(pid, static_cast<unsigned long>(request.fd)))
        return true;
    return false;
  }

  inline static int counter_ = 0;
  inline static int markers_ = 0;
  std::string name_;
  std::string program_;
  bool started_ = false;
};

}  // namespace morvelti::testing_support
