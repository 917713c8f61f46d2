#pragma once

// The keys of MORVELTI.COM in a DOSBox window on a virtual X display
// (Xvfb), typed with xdotool (morvelti-boards dos-keys), one case a run,
// each on an X server of its own:
// - prompt: a stop at the console shows the key prompt and waits; a key
//   ends the wait and the run ends with ERRORLEVEL 1, the report and the
//   prompt on the screen below the banner.
// - ctrl_c: Ctrl+C during a run has no effect: the run writes all its
//   header files and ends with ERRORLEVEL 0.
// - pause, ctrl_num_lock: Pause or Ctrl+Num Lock, which the program takes
//   itself: the run holds, with no more header files written, until a key,
//   then it goes on to its end.
// Ctrl+Break itself cannot be typed into DOSBox 0.74: its keyboard sends no
// key sequence that its BIOS takes for Ctrl+Break. HOSTTEST.COM raises INT
// 1Bh instead and checks that the break request is taken.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos_cases.h"
#include "proc.h"
#include "start_program.h"
#include "temp_dir.h"

namespace morvelti::testing_support::dos_keys {

namespace fs = std::filesystem;
using dos_cases::DosCase;
using dos_cases::HeaderCount;

// Polls `ready` until it holds, at most `limit`: a bound for a wait on a
// state, not the state itself.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// An X server of the case's own, on the display it chose.
class XServer {
 public:
  explicit XServer(const fs::path& dir) {
    fs::create_directories(dir);
    int display[2];
    if (pipe2(display, O_CLOEXEC) != 0) return;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    StartOptions options;
    options.program = "/usr/bin/env";
    // -noreset: by default the server resets when its last client leaves,
    // and a DOSBox started during that reset cannot open the display.
    options.arguments = {"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24"};
    options.stdout_fd = display[1];
    options.stderr_fd = null_fd;
    server_ = std::make_unique<StartedProgram>(dir, options);
    close(display[1]);
    close(null_fd);
    // The server writes its display's number once it takes clients.
    std::string number;
    pollfd readable{display[0], POLLIN, 0};
    char byte;
    while (poll(&readable, 1, 30000) > 0 && read(display[0], &byte, 1) == 1 && byte != '\n')
      number += byte;
    close(display[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  // Empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<StartedProgram> server_;
  std::string display_;
};

// The text of screen row `row` (1 to 25) of a screen dump, blanks at the
// end cut.
inline std::string ScreenRow(const std::string& screen, int row) {
  std::string text;
  for (std::size_t at = static_cast<std::size_t>(row - 1) * 160; at < screen.size() && text.size() < 80;
       at += 2)
    text += screen[at];
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The processor time, user and system, that `pid` has taken, in clock
// ticks; -1 when it is gone.
inline long Ticks(pid_t pid) {
  const std::string stat = ProcText(pid, "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n)
    if (n >= 14) ticks += std::stol(field);
  return ticks;
}

class KeyCase {
 public:
  KeyCase(const fs::path& dos_build, const fs::path& boards)
      : c_(dos_build, boards), dos_build_(dos_build), x_(c_.work() / "x") {}

  DosCase& c() { return c_; }
  bool HaveDisplay() const { return !x_.display().empty(); }

  // DOSBox in a window on the X server, slowed to `cycles` a millisecond
  // when not 0, on RUN.BAT of `dir`.
  std::unique_ptr<StartedProgram> Start(const fs::path& dir, int cycles, int timeout_seconds) {
    StartOptions options = dos_cases::DosBoxRunner();
    options.environment = {{"SDL_VIDEODRIVER", "x11"},
                           {"DISPLAY", x_.display()},
                           {"DOSBOX_TIMEOUT", std::to_string(timeout_seconds)}};
    if (cycles != 0) options.environment.emplace_back("DOSBOX_CYCLES", std::to_string(cycles));
    return c_.StartDosBox(dir, options);
  }

  // Types `keys` (xdotool's names) into the DOSBox window; false when
  // there is no such window or xdotool failed.
  bool Type(const std::vector<std::string>& keys) {
    const std::optional<ProgramEnd> found = XDoTool({"search", "--class", "dosbox"});
    if (!found || found->output.empty()) return false;
    const std::string window = found->output.substr(0, found->output.find('\n'));
    XDoTool({"windowfocus", window});
    std::vector<std::string> key = {"key"};
    key.insert(key.end(), keys.begin(), keys.end());
    const std::optional<ProgramEnd> typed = XDoTool(key);
    return typed && typed->exit_status == 0;
  }

  // The board of 600 header files, with MORVELTI.COM, in `dir`.
  void BigBoard(const fs::path& dir) {
    fs::copy(c_.boards() / "keys/board", dir, fs::copy_options::recursive);
    fs::copy_file(dos_build_ / "MORVELTI.COM", dir / "MORVELTI.COM");
    c_.WriteBatch(dir, "MORVELTI > OUT.TXT");
  }
  // ERRORLEVEL 0 and all 600 header files.
  bool EndedWhole(const fs::path& dir) const {
    return StatusIn(dir / "RC.TXT") == "0" && HeaderCount(dir / "EZY") == 600;
  }
  std::string Ending(const fs::path& dir) const {
    return "ERRORLEVEL " + StatusIn(dir / "RC.TXT") + ", " + std::to_string(HeaderCount(dir / "EZY")) +
           " of 600 header files";
  }

 private:
  std::optional<ProgramEnd> XDoTool(const std::vector<std::string>& arguments) {
    StartOptions options;
    options.program = "/usr/bin/env";
    options.arguments = {"xdotool"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {{"DISPLAY", x_.display()}};
    fs::create_directories(c_.work() / "xdotool");
    return StartedProgram(c_.work() / "xdotool", options).Finish(std::chrono::seconds(30));
  }

  DosCase c_;
  fs::path dos_build_;
  XServer x_;
};

// The DOSBox process that scripts/dosbox_run.sh, started as `runner`, runs
// (the runner, then timeout, then DOSBox); -1 when none came.
inline pid_t DosBoxProcess(pid_t runner) {
  pid_t pid = runner;
  const bool found = WaitUntil([&] {
    const std::string comm = ProcText(pid, "comm");
    if (comm == "dosbox\n") return true;
    if (comm.empty()) {  // a short-lived child of the runner's, gone
      pid = runner;
      return false;
    }
    const pid_t child = ChildOf(pid);
    if (child > 0) pid = child;
    return false;
  });
  return found ? pid : -1;
}

// Runs key case `name`; its exit status: 0 passed, 1 failed, 2 no such
// case, 77 skipped.
inline int RunKeyCase(const std::string& name, const fs::path& dos_build, const fs::path& boards) {
  if (name != "prompt" && name != "ctrl_c" && name != "pause" && name != "ctrl_num_lock") {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  KeyCase k(dos_build, boards);
  DosCase& c = k.c();
  if (!k.HaveDisplay()) {
    std::printf("SKIP: Xvfb did not start\n");
    return 77;
  }
  const fs::path dir = c.work() / name;
  if (name == "prompt") {
    // The key prompt after a stop: no MORVELTI.CFG.
    fs::create_directories(dir);
    fs::copy_file(dos_build / "SCRNDUMP.COM", dir / "SCRNDUMP.COM");
    c.WriteBatch(dir, "SCRNDUMP");
    std::unique_ptr<StartedProgram> dosbox = k.Start(dir, 0, 90);
    // Keys typed before the prompt are discarded, so type until the run
    // ends.
    for (int i = 0; i < 120 && !fs::exists(dir / "RC.TXT"); ++i) {
      k.Type({"space"});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    dosbox->Finish(std::chrono::minutes(2));
    const std::string screen = ReadFile(dir / "SCREEN.BIN");
    if (StatusIn(dir / "RC.TXT") != "1") {
      c.Fail("prompt: the run did not end with ERRORLEVEL 1 after a key");
    } else if (!std::regex_match(ScreenRow(screen, 14),
                                 std::regex("File not found in module MORVELTI at address "
                                            "[0-9A-F]{4}:[0-9A-F]{4}")) ||
               ScreenRow(screen, 16) != "Hit any key to return to system") {
      c.Fail("prompt: screen rows 14 and 16 are '" + Shown(ScreenRow(screen, 14)) + "' and '" +
             Shown(ScreenRow(screen, 16)) + "'");
    }
  } else if (name == "ctrl_c") {
    // Ctrl+C in the middle of the run.
    k.BigBoard(dir);
    std::unique_ptr<StartedProgram> dosbox = k.Start(dir, 1500, 120);
    if (WaitUntil([&] { return fs::exists(dir / "EZY/FILES/AREA1/FL00001.ASC"); })) {
      if (!k.Type({"ctrl+c", "ctrl+c"})) c.Fail("ctrl+c: no DOSBox window to type into");
    } else {
      c.Fail("ctrl+c: the run wrote no header file");
    }
    dosbox->Finish(std::chrono::minutes(3));
    if (!k.EndedWhole(dir)) c.Fail("ctrl+c: " + k.Ending(dir));
  } else {
    // Pause or Ctrl+Num Lock, then a key. Held is measured in the
    // emulator's own work, not in time on the clock: DOSBox runs a fixed
    // number of cycles a millisecond, so the processor time it takes
    // follows what it emulates, however busy the machine is. First the
    // processor time of 20 header files is taken while the run goes; after
    // the key the run is held when DOSBox has worked twice that long and
    // not one more header file came.
    const std::string key = name == "pause" ? "Pause" : "ctrl+Num_Lock";
    k.BigBoard(dir);
    std::unique_ptr<StartedProgram> dosbox = k.Start(dir, 1500, 120);
    bool held = false;
    const pid_t emulator = DosBoxProcess(dosbox->pid());
    if (emulator > 0 && WaitUntil([&] { return fs::exists(dir / "EZY/FILES/AREA1/FL00001.ASC"); })) {
      const int start_count = HeaderCount(dir / "EZY");
      const long start_ticks = Ticks(emulator);
      if (WaitUntil([&] { return HeaderCount(dir / "EZY") >= start_count + 20; })) {
        const long per_twenty = std::max(10L, Ticks(emulator) - start_ticks);
        if (k.Type({key})) {
          // The key is taken at the program's next look at the keyboard: a
          // file or two may come after it.
          for (int attempt = 0; attempt < 5 && !held; ++attempt) {
            const int before = HeaderCount(dir / "EZY");
            const long ticks = Ticks(emulator);
            if (!WaitUntil([&] { return Ticks(emulator) >= ticks + 2 * per_twenty; })) break;
            held = HeaderCount(dir / "EZY") == before && before < 600 && !fs::exists(dir / "RC.TXT");
          }
        }
      } else {
        c.Fail(key + ": the run did not write 20 header files");
      }
    }
    if (!held) c.Fail(key + ": the run was not held");
    k.Type({"a"});
    dosbox->Finish(std::chrono::minutes(3));
    if (!k.EndedWhole(dir)) c.Fail(key + ": after the key, " + k.Ending(dir));
  }
  std::printf("DOS key test %s under Xvfb: %d failed\n", name.c_str(), c.failures());
  return c.failures() == 0 ? 0 : 1;
}

}  // namespace morvelti::testing_support::dos_keys
