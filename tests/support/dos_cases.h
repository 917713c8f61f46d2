#pragma once

// The DOSBox cases of the DOS leg (morvelti-boards dos-case): each sets a
// board up for MORVELTI.COM or a test program of the DOS build, has
// scripts/dosbox_run.sh run a batch file on it in a headless DOSBox, and
// checks what the run left against the POSIX program's run of the same
// board. The comparing itself is compare.h's.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "errorlevel_chain.h"
#include "start_program.h"
#include "temp_dir.h"

namespace morvelti::testing_support::dos_cases {

namespace fs = std::filesystem;

// How scripts/dosbox_run.sh, which starts DOSBox on a directory and a
// batch file in it, is started.
inline StartOptions DosBoxRunner() {
  StartOptions options;
  options.program = (fs::path(MORVELTI_SOURCE_DIR) / "scripts/dosbox_run.sh").string();
  return options;
}

// One case's scratch directory, what it runs and what it found wrong.
class DosCase {
 public:
  DosCase(const fs::path& dos_build, const fs::path& boards)
      : dos_build_(dos_build), boards_(boards), dos_(work_.path() / "dos") {
    fs::permissions(work_.path(), fs::perms(0755));
  }

  const fs::path& dos() const { return dos_; }
  const fs::path& boards() const { return boards_; }
  const fs::path& work() const { return work_.path(); }
  int failures() const { return failures_; }

  void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures_;
  }

  // RUN.BAT in `dir`: runs `command` (with its redirections) and writes
  // its ERRORLEVEL to RC.TXT; `prelude`, when given, comes first.
  void WriteBatch(const fs::path& dir, const std::string& command,
                  const std::string& prelude = "") {
    std::string text = "@ECHO OFF\n";
    if (!prelude.empty()) text += prelude + "\n";
    text += command + "\n";
    text += ErrorlevelChain("RC.TXT");
    std::string dos_text;
    for (char c : text) {
      if (c == '\n') dos_text += '\r';
      dos_text += c;
    }
    WriteFile(dir / "RUN.BAT", dos_text);
  }

  // Runs `program` (a .COM of the DOS build, and `extra` beside it) in
  // DOSBox on a copy of board `name`, in dos(); as the user nobody with
  // `as_other_user` when this is root, since DOSBox shows a host file as
  // read-only only when it may not write it. False when that user cannot
  // be had (the case is then skipped).
  bool RunBoard(const std::string& name, const std::string& program,
                const std::string& prelude = "", const std::string& extra = "",
                bool as_other_user = false) {
    fs::copy(boards_ / name / "board", dos_, fs::copy_options::recursive);
    for (const std::string& com : {program, extra})
      if (!com.empty()) fs::copy_file(dos_build_ / (com + ".COM"), dos_ / (com + ".COM"));
    WriteBatch(dos_, program + " > OUT.TXT", prelude);
    StartOptions options = DosBoxRunner();
    if (as_other_user && geteuid() == 0) {
      const auto nobody = NobodyUser();
      if (!nobody) return false;
      // That user may not reach the checkout: it runs a copy of the runner.
      const fs::path runner = work() / "dosbox_run.sh";
      fs::copy_file(options.program, runner);
      options.program = runner.string();
      options.uid = nobody->first;
      options.gid = nobody->second;
      if (lchown(dos_.c_str(), nobody->first, nobody->second) != 0) return false;
      for (const auto& entry : fs::recursive_directory_iterator(dos_))
        if (lchown(entry.path().c_str(), nobody->first, nobody->second) != 0) return false;
    }
    RunDosBox(dos_, options);
    return true;
  }

  // Runs RUN.BAT of `dir` through `options` (the runner) in DOSBox.
  void RunDosBox(const fs::path& dir, StartOptions options) {
    std::optional<ProgramEnd> end = StartDosBox(dir, std::move(options))->Finish(std::chrono::minutes(3));
    if (!end)
      Fail("DOSBox did not end");
    else if (end->exit_status != 0)
      Fail("DOSBox ended with status " + std::to_string(end->exit_status) +
           (end->signal != 0 ? ", signal " + std::to_string(end->signal) : ""));
  }

  // RUN.BAT of `dir` started in DOSBox through `options` (the runner).
  std::unique_ptr<StartedProgram> StartDosBox(const fs::path& dir, StartOptions options) {
    options.arguments = {dir.string(), "RUN.BAT"};
    options.environment.emplace_back("HOME", dir.string());
    return std::make_unique<StartedProgram>(work(), options);
  }

  // The ERRORLEVEL the batch file wrote, "none" without one.
  std::string Errorlevel() const { return StatusIn(dos_ / "RC.TXT"); }
  std::string Output() const { return ReadFile(dos_ / "OUT.TXT"); }
  std::string PosixStatus(const std::string& name) const {
    return StatusIn(boards_ / name / "posix.status");
  }

  // The DOS run and the POSIX run of board `name` agree in every respect.
  void CompareRuns(const std::string& name, bool fold = false) {
    failures_ += CompareDosRun(dos_, boards_ / name, "RC.TXT", "OUT.TXT", fold);
  }
  void ExpectPosixStatus(const std::string& name, const std::string& status) {
    if (PosixStatus(name) != status)
      Fail("POSIX exit status " + PosixStatus(name) + ", expected " + status);
  }
  void ExpectFile(const std::string& path) {
    if (!fs::is_regular_file(dos_ / path)) Fail("missing: " + path);
  }
  void ExpectReportStart(const std::string& start) {
    const std::string output = Output();
    bool found = false;
    for (std::size_t line = 0; line != std::string::npos && !found;
         line = output.find('\n', line) == std::string::npos ? std::string::npos
                                                             : output.find('\n', line) + 1)
      found = output.compare(line, start.size(), start) == 0;
    if (!found) Fail("no report '" + start + "': " + Shown(output));
  }

 private:
  fs::path dos_build_;
  fs::path boards_;
  TempDir work_;
  fs::path dos_;
  int failures_ = 0;
};

// The header files FL0*.ASC under `dir`, counted.
inline int HeaderCount(const fs::path& dir) {
  static const std::regex name("FL0.*\\.ASC");
  int count = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file() && std::regex_match(it->path().filename().string(), name)) ++count;
  return count;
}

// Whether a file whose name matches `pattern` is anywhere under `dir`.
inline bool AnyFile(const fs::path& dir, const std::string& pattern) {
  const std::regex name(pattern);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       it != fs::recursive_directory_iterator(); it.increment(error))
    if (std::regex_match(it->path().filename().string(), name)) return true;
  return false;
}

inline std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// A message the program wrote: its text without CRs and the line ends
// after it.
inline std::string Message(const std::string& output) {
  std::string text = WithoutCr(output);
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

// A board run and compared, with the checks each board adds.
using Check = std::function<void(DosCase&)>;

inline void RunAndCompare(DosCase& c, const std::string& name, const Check& more = {},
                          bool fold = false) {
  c.RunBoard(name, "MORVELTI");
  c.CompareRuns(name, fold);
  if (more) more(c);
}

// Runs case `name`; its exit status: 0 passed, 1 failed, 2 no such case,
// 77 skipped.
inline int RunCase(const std::string& name, const fs::path& dos_build, const fs::path& boards) {
  DosCase c(dos_build, boards);
  const auto status_is = [](const std::string& board, const std::string& status) {
    return [board, status](DosCase& run) { run.ExpectPosixStatus(board, status); };
  };
  const auto both = [](Check a, Check b) {
    return [a, b](DosCase& run) {
      a(run);
      b(run);
    };
  };
  const auto has = [](const std::string& path) {
    return [path](DosCase& run) { run.ExpectFile(path); };
  };
  const auto report = [](const std::string& start) {
    return [start](DosCase& run) { run.ExpectReportStart(start); };
  };
  // The cases that are one board run and compared, with what each adds.
  const std::map<std::string, std::pair<Check, bool>> compared = {
      {"example", {both(status_is("example", "0"), has("EZY/FILES/AREA3/FL00204.ASC")), false}},
      {"lower_case", {has("ezy/files/area2/FL00101.ASC"), false}},
      // DOS writes the old file over under its own name, as the emulation
      // keeps the host's name.
      {"lower_case_header",
       {both(has("ezy/files/area1/fl00001.asc"),
             [](DosCase& run) {
               if (!fs::exists(run.boards() / "lower_case_header/posix/ezy/files/area1/fl00001.asc"))
                 run.Fail("POSIX: no fl00001.asc");
             }),
        true}},
      {"no_area1", {status_is("no_area1", "2"), false}},
      {"no_config",
       {both(status_is("no_config", "1"),
             report("File not found in module MORVELTI at address")),
        false}},
      {"directory_header",
       {both(both(status_is("directory_header", "1"),
                  report("Path/File access error in line 3000 of module MORVELTI at address")),
             has("EZY/FILES/AREA1/FL00001.ASC")),
        false}},
      {"drive_letter", {has("EZY/FILES/AREA1/FL00001.ASC"), false}},
      {"root_relative",
       {both(status_is("root_relative", "0"), has("EZY/FILES/AREA3/FL00204.ASC")), false}},
      {"drive_relative",
       {both(status_is("drive_relative", "0"), has("EZY/FILES/AREA3/FL00204.ASC")), false}},
      // A name DOS refuses names nothing: no first area directory on either.
      {"refused_name", {status_is("refused_name", "2"), false}},
      {"wildcard_name", {status_is("wildcard_name", "2"), false}},
      {"150_areas",
       {[](DosCase& run) {
          if (HeaderCount(run.dos() / "EZY/FILES/AREA1") != 100) run.Fail("not 100 distinct header files");
        },
        false}},
      // Up to 32,768 bytes of values the DOS program runs as the others
      // do, in one text or spread over many.
      {"long_title", {status_is("long_title", "0"), false}},
      {"spread_colours", {status_is("spread_colours", "0"), false}},
      {"full_texts", {status_is("full_texts", "0"), false}},
  };
  if (auto one = compared.find(name); one != compared.end()) {
    RunAndCompare(c, name, one->second.first, one->second.second);
  } else if (name == "hosttest") {
    // HOSTTEST.COM, the DOS host layer's own tests: its last line must
    // read "N passed, 0 failed", with ERRORLEVEL 0.
    fs::create_directories(c.dos());
    fs::copy_file(dos_build / "HOSTTEST.COM", c.dos() / "HOSTTEST.COM");
    c.WriteBatch(c.dos(), "HOSTTEST > OUT.TXT");
    c.RunDosBox(c.dos(), DosBoxRunner());
    const std::string output = WithoutCr(c.Output());
    std::string last = output.substr(0, output.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    if (c.Errorlevel() != "0" || !std::regex_match(last, std::regex("[0-9]+ passed, 0 failed")))
      c.Fail("HOSTTEST: ERRORLEVEL " + c.Errorlevel() + ", output:\n" + output);
    for (std::size_t at = 0; (at = output.find("SKIP", at)) != std::string::npos; ++at)
      if (at == 0 || output[at - 1] == '\n')
        std::printf("HOSTTEST %s\n", output.substr(at, output.find('\n', at) - at).c_str());
    std::printf("HOSTTEST: %s\n", last.c_str());
  } else if (name == "long_names") {
    // DOSBox counts the long names by their aliases; the POSIX program
    // does not see names without an 8.3 form.
    c.RunBoard(name, "MORVELTI");
    const int dos_count = HeaderCount(c.dos() / "EZY/FILES/AREA1");
    const int posix_count = HeaderCount(boards / name / "posix/EZY/FILES/AREA1");
    if (dos_count != 4 || posix_count != 2)
      c.Fail(std::to_string(dos_count) + " header files on DOS (expected 4), " +
             std::to_string(posix_count) + " on POSIX (expected 2)");
    if (c.Errorlevel() != "0" || !c.Output().empty()) c.Fail("the DOS run did not end normally");
  } else if (name.rfind("unattended_", 0) == 0) {
    // The unattended run the README gives: examples/unattended/dosbox.conf
    // as shipped (but for its mount path), calling NIGHTLY.BAT, which keeps
    // the report and the ERRORLEVEL in files.
    const std::string board = name.substr(11);
    const fs::path drive = c.work() / "drive";
    fs::create_directories(drive / "EZY");
    fs::copy(boards / board / "board", drive / "EZY", fs::copy_options::recursive);
    fs::copy_file(dos_build / "MORVELTI.COM", drive / "EZY/MORVELTI.COM");
    const fs::path unattended = fs::path(MORVELTI_SOURCE_DIR) / "examples/unattended";
    fs::copy_file(unattended / "NIGHTLY.BAT", drive / "NIGHTLY.BAT");
    const std::string conf = std::regex_replace(ReadFile(unattended / "dosbox.conf"),
                                                std::regex("^mount c .*$", std::regex::multiline),
                                                "mount c \"" + drive.string() + "\"");
    WriteFile(c.work() / "dosbox.conf", conf);
    StartOptions dosbox;
    dosbox.program = "/usr/bin/env";
    dosbox.arguments = {"timeout", "60", "dosbox", "-conf", (c.work() / "dosbox.conf").string()};
    dosbox.environment = {{"HOME", c.work().string()},
                          {"SDL_VIDEODRIVER", "dummy"},
                          {"SDL_AUDIODRIVER", "dummy"}};
    std::optional<ProgramEnd> end = StartedProgram(c.work(), dosbox).Finish(std::chrono::minutes(2));
    if (!end || end->exit_status != 0)
      c.Fail("DOSBox ended with status " + std::to_string(end ? end->exit_status : -1));
    fs::remove(drive / "EZY/MORVELTI.COM");
    if (CompareDosRun(drive / "EZY", boards / board, "MORVELTI.ERR", "MORVELTI.LOG", false) != 0)
      c.Fail("the unattended run is not the POSIX run");
  } else if (name == "over_texts") {
    // One byte more is "Out of string space" before anything is written,
    // where the others hold 32,767 bytes a text.
    c.RunBoard(name, "MORVELTI");
    if (c.Errorlevel() != "1") c.Fail("ERRORLEVEL " + c.Errorlevel() + ", expected 1");
    c.ExpectReportStart("Out of string space in module MORVELTI at address");
    if (AnyFile(c.dos() / "EZY", "FL0.*\\..*")) c.Fail("header files were written");
    c.ExpectPosixStatus(name, "0");
  } else if (name.rfind("memory_", 0) == 0) {
    // Little memory: HOLDMEM leaves the next program N paragraphs (hex), of
    // which DOS takes a few for its environment. MORVELTI.COM needs 2041h,
    // its segment, the text memory and DOS's paragraph between them: with
    // 2040h left it cannot run, with 2051h it has 256 bytes to spare. Too
    // little is a failure report like any other.
    const std::string paragraphs = name.substr(7);
    c.RunBoard("example", "MORVELTI", "HOLDMEM " + paragraphs + " > HOLD.TXT", "HOLDMEM");
    if (paragraphs == "2040") {
      static const std::regex memory_report("\nOut of memory in module MORVELTI at address [0-9A-F]{4}:[0-9A-F]{4}");
      if (c.Errorlevel() != "1" || !std::regex_match(Message(c.Output()), memory_report) ||
          AnyFile(c.dos() / "EZY", "FL0.*\\..*"))
        c.Fail("ERRORLEVEL " + c.Errorlevel() + ", output " + Shown(c.Output()) +
               Shown(ReadFile(c.dos() / "HOLD.TXT")));
    } else {
      c.CompareRuns("example");
    }
  } else if (name == "figures") {
    // The memory figures of the test build (MEMORY.TXT: the heap's peak,
    // the bytes of values and of the header file in the text memory): the
    // long texts take their own size beyond the segment, once each, and
    // not a byte more of the heap than the example board's.
    std::map<std::string, std::map<std::string, std::string>> figures;
    const std::vector<std::string> names = {"example", "long_title", "spread_colours"};
    for (const std::string& board : names) {
      c.RunBoard(board, "SCRNDUMP");
      if (!fs::exists(c.dos() / "MEMORY.TXT")) c.Fail(board + ": no MEMORY.TXT");
      std::string text = WithoutCr(ReadFile(c.dos() / "MEMORY.TXT"));
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) figures[board][line.substr(0, space)] = line.substr(space + 1);
        at = end + 1;
      }
      fs::remove_all(c.dos());
    }
    for (const std::string& board : names) {
      // The values: the configuration's first 22 lines without their ends.
      std::string config = ReadFile(boards / board / "board/MORVELTI.CFG"), values;
      int lines = 0;
      for (char ch : config) {
        if (ch == '\n' && ++lines == 22) break;
        if (ch != '\r' && ch != '\n') values += ch;
      }
      const std::string header = std::to_string(
          fs::file_size(boards / board / "posix/EZY/FILES/AREA1/FL00001.ASC"));
      auto& got = figures[board];
      if (got["heap"] != figures["example"]["heap"] || got["values"] != std::to_string(values.size()) ||
          got["header"] != header)
        c.Fail(board + ": heap " + got["heap"] + ", values " + got["values"] + ", header " +
               got["header"] + "; expected heap " + figures["example"]["heap"] + ", values " +
               std::to_string(values.size()) + ", header " + header);
    }
    std::printf("DOS memory: heap peak %s bytes on every board measured; %s bytes of values "
                "held beyond the segment for the long title\n",
                figures["example"]["heap"].c_str(), figures["long_title"]["values"].c_str());
  } else if (name == "read_only") {
    if (!c.RunBoard(name, "MORVELTI", "", "", true)) {
      std::printf("SKIP: no user nobody to run DOSBox as another user\n");
      return 77;
    }
    c.CompareRuns(name);
    c.ExpectPosixStatus(name, "1");
    c.ExpectReportStart("Path/File access error in line 1000 of module MORVELTI at address");
    if (ReadFile(c.dos() / "EZY/FILES/AREA1/FL00003.ASC") != "old header\r\n")
      c.Fail("FL00003.ASC was changed");
  } else if (name == "leftovers") {
    // Before it writes, the DOS program writes the header file a journal
    // names whole from the journal's bytes, and removes the journal; the
    // other hosts replace in one step and leave such files alone.
    c.RunBoard(name, "MORVELTI");
    const fs::path files = c.dos() / "EZY/FILES";
    if (AnyFile(files, "MORVELTI\\.\\$\\$\\$")) c.Fail("a journal is left");
    if (ReadFile(files / "AREA1/FL00009.ASC") != "whole")
      c.Fail("FL00009.ASC was not written whole from its journal");
    if (ReadFile(files / "AREA2/FL00101.ASC") !=
        ReadFile(boards / "example/posix/EZY/FILES/AREA2/FL00101.ASC"))
      c.Fail("FL00101.ASC is not the run's own header file");
    if (c.Errorlevel() != "0") c.Fail("the DOS run did not end normally");
  } else if (name == "old_dos") {
    // DOS before 3.3 (DOSBox's VER SET): the program says so and ends with 1.
    c.RunBoard("example", "MORVELTI", "VER SET 3 20");
    if (c.Errorlevel() != "1" || Message(c.Output()) != "MORVELTI needs DOS 3.3 or later." ||
        AnyFile(c.dos() / "EZY", "FL0.*\\.ASC"))
      c.Fail("ERRORLEVEL " + c.Errorlevel() + ", output " + Shown(c.Output()));
  } else if (name.rfind("screen_", 0) == 0) {
    // The text screen at the end of the run, by SCRNDUMP.COM, against the
    // POSIX screen model.
    const std::string board = name.substr(7);
    if (!fs::is_directory(boards / board)) {
      std::fprintf(stderr, "no board %s\n", board.c_str());
      return 2;
    }
    c.RunBoard(board, "SCRNDUMP");
    if (CompareScreenDump(c.dos() / "SCREEN.BIN", boards / board / "posix.screen") != 0)
      c.Fail("the screen is not the POSIX screen model's");
  } else {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  if (c.failures() != 0) {
    std::printf("DOSBox %s: %d failed\n", name.c_str(), c.failures());
    return 1;
  }
  std::printf("DOSBox %s: passed\n", name.c_str());
  return 0;
}

}  // namespace morvelti::testing_support::dos_cases
