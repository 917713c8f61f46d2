#pragma once

// The FreeDOS cases (morvelti-boards freedos-case): one line of
// tests/freedos/cases.txt each, whose fields say the board, the machine
// and the checks. The case sets its board up, has its machine
// (freedos_machine.h) boot FreeDOS under qemu with it on drive B: and run
// the command there, and checks what the machine left (its ERRORLEVEL,
// output, text screen, interrupt vectors and the files of B:) against the
// POSIX program's run of the same board. The comparing is compare.h's.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "boards.h"
#include "compare.h"
#include "freedos_machine.h"
#include "start_program.h"
#include "temp_dir.h"

namespace morvelti::testing_support::freedos_cases {

namespace fs = std::filesystem;

// A field of the table split into words as a shell splits them: '...' as
// it stands; in "..." and in bare words $NAME is the word of that name in
// `words`, and a backslash takes the next character as it is (in "...",
// only before $, ", \ or `). nullopt, with the reason in `error`, for an
// unknown name or an open quote.
inline std::optional<std::vector<std::string>> Words(const std::string& text,
                                                     const std::map<std::string, std::string>& words,
                                                     std::string& error) {
  std::vector<std::string> result;
  std::string word;
  bool in_word = false;
  auto name_at = [&](std::size_t& i) -> bool {  // text[i] is '$'
    std::size_t end = i + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    const std::string name = text.substr(i + 1, end - i - 1);
    auto found = words.find(name);
    if (found == words.end()) {
      error = "unknown word $" + name;
      return false;
    }
    word += found->second;
    i = end - 1;
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      if (in_word) result.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) {
        error = "an open ' in: " + text;
        return std::nullopt;
      }
      word += text.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) {
          error = "an open \" in: " + text;
          return std::nullopt;
        }
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size() && std::string("$\"\\`").find(text[i + 1]) != std::string::npos)
          word += text[++i];
        else if (text[i] == '$') {
          if (!name_at(i)) return std::nullopt;
        } else {
          word += text[i];
        }
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else if (c == '$') {
      if (!name_at(i)) return std::nullopt;
    } else {
      word += c;
    }
  }
  if (in_word) result.push_back(word);
  return result;
}

// A line of tests/freedos/cases.txt: NAME | BOARD | MACHINE | CHECKS.
struct Row {
  std::string board;
  std::string machine;
  std::string checks;
};

inline std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

inline std::optional<Row> FindRow(const fs::path& table, const std::string& name) {
  std::istringstream lines(ReadFile(table));
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, name.size(), name) != 0) continue;
    std::size_t at = name.size();
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size() || line[at] != '|') continue;
    // The checks are the rest of the line, '|' or not.
    const std::size_t second = line.find('|', at + 1);
    const std::size_t third = second == std::string::npos ? second : line.find('|', second + 1);
    if (third == std::string::npos) return std::nullopt;
    return Row{Trimmed(line.substr(at + 1, second - at - 1)),
               Trimmed(line.substr(second + 1, third - second - 1)), Trimmed(line.substr(third + 1))};
  }
  return std::nullopt;
}

// The output as a report shows it: without carriage returns and empty
// lines.
inline std::string OutputLines(const std::string& bytes) {
  std::string lines, line;
  std::istringstream in(bytes);
  while (std::getline(in, line)) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.empty()) continue;
    if (!lines.empty()) lines += '\n';
    lines += line;
  }
  return lines;
}

// The header files under `dir`, as paths relative to it.
inline std::vector<std::string> HeaderFiles(const fs::path& dir) {
  static const std::regex header("FL[0-9]{5}\\.ASC");
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), header))
      files.push_back(fs::relative(entry.path(), dir).generic_string());
  return files;
}

// The bytes of values in the first 22 lines of a configuration, line
// ends left out.
inline std::size_t ValueBytes(const fs::path& config) {
  std::size_t bytes = 0, lines = 0;
  for (char c : ReadFile(config)) {
    if (c == '\n' && ++lines == 22) break;
    if (c != '\n' && c != '\r') ++bytes;
  }
  return bytes;
}

// One case's scratch directory, its board and what it found wrong.
class FreeDosCase {
 public:
  FreeDosCase(const std::string& name, const fs::path& dos_build, const fs::path& boards)
      : name_(name), dos_build_(dos_build), boards_(boards), dos_(work_.path() / "dos") {}

  int Run() {
    for (const char* program : {"MORVELTI.COM", "PROBE.COM"})
      if (!fs::is_regular_file(dos_build_ / program)) {
        std::printf("FAIL: %s is missing\n", (dos_build_ / program).c_str());
        return 1;
      }
    const fs::path table = fs::path(MORVELTI_SOURCE_DIR) / "tests/freedos/cases.txt";
    const std::optional<Row> row = FindRow(table, name_);
    if (!row) {
      std::fprintf(stderr, "unknown case %s\n", name_.c_str());
      return 2;
    }
    words_ = {{"dos_build", dos_build_.string()},
              {"address", "at address [0-9A-F]{4}:[0-9A-F]{4}"},
              {"working", "WORKING ON FILE AREA: [0-9]"},
              {"later", "WORKING ON FILE AREA: [2-9][0-9] "}};
    std::string error;
    std::optional<std::vector<std::string>> machine = Words(row->machine, words_, error);
    std::optional<std::vector<std::string>> checks = Words(row->checks, words_, error);
    if (!machine || !checks) {
      std::fprintf(stderr, "tests/freedos/cases.txt, case %s: %s\n", name_.c_str(), error.c_str());
      return 2;
    }
    // A fault in the table is told before a machine is booted for it.
    for (const std::string& check : *checks)
      if (!KnownCheck(check)) {
        std::fprintf(stderr, "unknown check %s in tests/freedos/cases.txt\n", check.c_str());
        return 2;
      }
    std::string board_field = row->board;
    board_field.erase(std::remove(board_field.begin(), board_field.end(), ' '), board_field.end());
    if (!SetUpBoard(board_field, *machine)) return 1;

    const int machine_status = RunMachine(*machine);
    if (machine_status == 77 || machine_status == 2) return machine_status;
    if (machine_status != 0) {
      std::printf("FAIL: the machine did not run to its end (status %d); its files are in %s\n",
                  machine_status, Kept().c_str());
      return 1;
    }

    for (const std::string& check : *checks) Check(check);
    CheckVectors();
    if (failures_ != 0) {
      std::printf("freedos %s: %d failed; the files are in %s\n", name_.c_str(), failures_, Kept().c_str());
      return 1;
    }
    std::printf("freedos %s: passed\n", name_.c_str());
    return 0;
  }

 private:
  void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures_;
  }

  // The scratch directory, kept for a look at a failed case: moved out of
  // the way of its removal.
  std::string Kept() {
    const fs::path kept = work_.path().string() + "-failed";
    std::error_code error;
    fs::rename(work_.path(), kept, error);
    return (error ? work_.path() : kept).string();
  }

  // board_ goes onto B:; posix_ is the POSIX run to compare with (posix/,
  // posix.out, posix.status and, where there is one, posix.screen).
  bool SetUpBoard(const std::string& field, std::vector<std::string>& machine) {
    const fs::path source = MORVELTI_SOURCE_DIR;
    if (field == "-") {
      board_ = work_.path() / "empty";
      fs::create_directories(board_);
    } else if (field.rfind("deep:", 0) == 0) {
      // Seven directories deep, a relative BasePath that goes down and up
      // again; the POSIX program runs on the same tree as drive C.
      board_ = work_.path() / "board";
      posix_ = work_.path() / "posix_run";
      fs::path cwd;
      std::string dos_cwd;
      for (int level = 1; level <= 7; ++level) {
        const std::string dir = "DIR0000" + std::to_string(level);
        cwd /= dir;
        dos_cwd += "\\" + dir;
      }
      const fs::path base = board_ / cwd;
      fs::create_directories(base / "EZY/FILES/SUB00001");
      fs::create_directories(base / "EZY/FILES/AREA1");
      WriteFile(base / "EZY/FILES/AREA1/FLT00001.BBS", "");
      WriteFile(base / "EZY/FILES/AREA1/FLT00002.BBS", "");
      const std::string example = ReadFile(source / "examples/board/MORVELTI.CFG");
      const std::size_t second_line = example.find('\n');
      WriteFile(base / "MORVELTI.CFG",
                "EZY\\FILES\\SUB00001\\..\\SUB00001\\..\\SUB00001\\..\\" + field.substr(5) + "\r\n" +
                    (second_line == std::string::npos ? "" : example.substr(second_line + 1)));
      fs::create_directories(posix_);
      fs::copy(board_, posix_ / "posix", fs::copy_options::recursive);
      const int out = open((posix_ / "posix.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      StartOptions options;
      options.environment = {{"MORVELTI_DRIVE_C", (posix_ / "posix").string()}};
      options.stdout_fd = out;
      options.stderr_fd = STDERR_FILENO;
      std::fflush(nullptr);
      std::optional<ProgramEnd> end =
          StartedProgram(posix_ / "posix" / cwd, options).Finish(std::chrono::minutes(2));
      close(out);
      if (!end) {
        std::printf("FAIL: the POSIX run of the deep board did not end\n");
        return false;
      }
      WriteFile(posix_ / "posix.status", std::to_string(end->exit_status) + "\n");
      machine.push_back("--before");
      machine.push_back("CD " + dos_cwd);
    } else if (field.rfind("bench:", 0) == 0) {
      if (!SetUpBench(std::stoi(field.substr(6)))) return false;
    } else if (field.rfind("nightly:", 0) == 0) {
      // As a sysop sets it up: the board and MORVELTI.COM in \EZY,
      // NIGHTLY.BAT in the root.
      posix_ = boards_ / field.substr(8);
      board_ = work_.path() / "board";
      fs::create_directories(board_ / "EZY");
      fs::copy(posix_ / "board", board_ / "EZY", fs::copy_options::recursive);
      fs::copy_file(dos_build_ / "MORVELTI.COM", board_ / "EZY/MORVELTI.COM");
      fs::copy_file(source / "examples/unattended/NIGHTLY.BAT", board_ / "NIGHTLY.BAT");
    } else {
      posix_ = boards_ / field;
      board_ = posix_ / "board";
    }
    if (!fs::is_directory(board_)) {
      std::printf("FAIL: no board %s\n", board_.c_str());
      return false;
    }
    return true;
  }

  // The POSIX program's run in `dir` (drive C), its standard output into
  // `output`.
  static bool RunPosixIn(const fs::path& dir, const fs::path& output) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    StartOptions options;
    options.environment = {{"MORVELTI_DRIVE_C", dir.string()}};
    options.stdout_fd = out;
    options.stderr_fd = STDERR_FILENO;
    std::fflush(nullptr);
    std::optional<ProgramEnd> end = StartedProgram(dir, options).Finish(std::chrono::minutes(2));
    close(out);
    if (!end) std::printf("FAIL: the POSIX run in %s did not end\n", dir.c_str());
    return end.has_value();
  }

  // The measurement's disk: BIG, a board of one area of `file_areas` file
  // areas, and SMALL, one of 100, for MORVELTI.COM; COPY, the same area as
  // BIG's, for the least DOS work that leaves its files: BENCH.BAT copies
  // COPY\HDR.ASC, the header file, to each of the 100 header names in it
  // (COPYALL.BAT). PROBE M marks each stretch for the machine's figures:
  // first on an area without header files, then again over them.
  bool SetUpBench(int file_areas) {
    board_ = work_.path() / "board";
    posix_ = work_.path() / "posix_run";
    const fs::path area = "EZY/FILES/AREA1";
    for (const auto& [name, count] : {std::pair<const char*, int>{"BIG", file_areas}, {"SMALL", 100}}) {
      MakeBoard(board_ / name, "EZY\\FILES\\", {{area.string(), count}});
      fs::create_directories(posix_);
      fs::copy(board_ / name, posix_ / name, fs::copy_options::recursive);
      if (!RunPosixIn(posix_ / name, posix_ / (std::string(name) + ".out"))) return false;
    }
    MakeBoard(board_ / "COPY", "EZY\\FILES\\", {{area.string(), file_areas}});
    fs::remove(board_ / "COPY/MORVELTI.CFG");
    fs::copy_file(posix_ / "BIG" / area / "FL00001.ASC", board_ / "COPY/HDR.ASC");
    std::string copies = "@ECHO OFF\n";
    for (int i = 1; i <= 100; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "COPY \\COPY\\HDR.ASC FL%05d.ASC > NUL\n", i);
      copies += line;
    }
    WriteFile(board_ / "COPY/COPYALL.BAT", freedos_machine::DosLines(copies));
    std::string bench;
    for (const char* again : {"", "-AGAIN"}) {
      bench += std::string("CD \\COPY\\EZY\\FILES\\AREA1\nA:\\PROBE M BATCH") + again +
               "\nCALL \\COPY\\COPYALL.BAT\n";
      for (const char* board : {"BIG", "SMALL"})
        bench += std::string("CD \\") + board + "\nA:\\PROBE M " + board + again + "\nA:\\MORVELTI > A:\\" +
                 board + (*again ? "2" : "") + ".TXT\n";
      bench += std::string("A:\\PROBE M END") + again + "\n";
    }
    bench += "CD \\\n";
    WriteFile(board_ / "BENCH.BAT", freedos_machine::DosLines(bench));
    return true;
  }

  // The machine of the table's MACHINE words on the board (freedos_machine.h);
  // its messages go to this program's output. 0 ran to its end, 1 did
  // not, 2 a fault in the words, 77 skipped.
  int RunMachine(const std::vector<std::string>& machine) {
    freedos_machine::MachineSetup setup;
    const char* image = std::getenv("MORVELTI_FREEDOS_IMAGE");
    setup.image = image != nullptr ? image : "";
    setup.probe = dos_build_ / "PROBE.COM";
    setup.files = {dos_build_ / "MORVELTI.COM"};
    setup.board = board_;
    // Within CTest's 300 s, so that a machine that hangs says where.
    setup.timeout = std::chrono::seconds(270);
    for (std::size_t i = 0; i < machine.size(); ++i) {
      const std::string& option = machine[i];
      const bool flag = option == "--write-protect" || option == "--hard-disk" ||
                        option == "--no-medium" || option == "--console";
      const std::size_t values = flag ? 0 : option == "--pause" ? 2 : 1;
      if (i + values >= machine.size()) {
        std::fprintf(stderr, "tests/freedos/cases.txt, case %s: %s wants %zu words after it\n",
                     name_.c_str(), option.c_str(), values);
        return 2;
      }
      const std::string value = values > 0 ? machine[i + 1] : "";
      if (option == "--file") {
        setup.files.push_back(value);
      } else if (option == "--before") {
        setup.before.push_back(value);
      } else if (option == "--command") {
        setup.command = value;
      } else if (option == "--read-only-file") {
        setup.read_only_files.push_back(value);
      } else if (option == "--write-protect") {
        setup.write_protect = true;
      } else if (option == "--hard-disk") {
        setup.hard_disk = true;
      } else if (option == "--no-medium") {
        setup.no_medium = true;
      } else if (option == "--console") {
        setup.console = true;
      } else if (option == "--prompt-key") {
        setup.prompt_key = value;
      } else if (option == "--timeout") {
        setup.timeout = std::chrono::seconds(std::stol(value));
      } else if (option == "--free") {
        setup.free = std::stol(value);
      } else if (option == "--key" && value.rfind('=') != std::string::npos) {
        // TEXT=KEY: the text may hold a '=', the key's name does not.
        const std::size_t at = value.rfind('=');
        setup.keys.emplace_back(value.substr(0, at), value.substr(at + 1));
      } else if (option == "--pause") {
        setup.pause = std::make_pair(value, machine[i + 2]);
        setup.pause_text = words_.at("working");
      } else {
        std::fprintf(stderr, "tests/freedos/cases.txt, case %s: unknown machine word %s\n", name_.c_str(),
                     option.c_str());
        return 2;
      }
      i += values;
    }
    std::fflush(nullptr);
    return freedos_machine::RunMachine(setup, dos_);
  }

  fs::path Disk() const { return dos_ / "disk"; }

  std::string Errorlevel() const { return StatusIn(dos_ / "errorlevel"); }

  std::string PosixStatus() const { return StatusIn(posix_ / "posix.status"); }

  // The files of `dir` with their bytes, the test's own on the data disk
  // left out.
  static std::map<std::string, std::string> Files(const fs::path& dir) {
    return Listing(dir, {"FILLER.BIN", ".morvelti-lock"}, false);
  }

  bool NeedsPosix(const std::string& check) {
    if (!posix_.empty()) return true;
    Fail("the check " + check + " needs a board with a POSIX run");
    return false;
  }

  // The status, output, files and text screen as the POSIX run's; the
  // screen only where the POSIX run has the screen model's.
  void CheckPosix() {
    if (!NeedsPosix("posix")) return;
    if (Errorlevel() != PosixStatus())
      Fail("ERRORLEVEL " + Errorlevel() + ", POSIX exit status " + PosixStatus());
    const std::string output = ReadFile(dos_ / "out.txt"), posix_output = ReadFile(posix_ / "posix.out");
    if (output != posix_output)
      Fail("standard output differs: " + Shown(output) + " / " + Shown(posix_output));
    if (!SameListing(Files(Disk()), "DOS", Files(posix_ / "posix"), "POSIX")) Fail("files differ");
    if (fs::exists(posix_ / "posix.screen") &&
        CompareScreenDump(dos_ / "screen.bin", posix_ / "posix.screen") != 0)
      ++failures_;
  }

  // NIGHTLY.BAT's run: MORVELTI.ERR holds the POSIX run's status,
  // MORVELTI.LOG its output, nothing on the screen, and the files are its
  // files.
  void CheckNightly() {
    if (!NeedsPosix("nightly")) return;
    const fs::path ezy = Disk() / "EZY";
    const std::string level = StatusIn(ezy / "MORVELTI.ERR");
    if (level != PosixStatus())
      Fail("MORVELTI.ERR says '" + level + "', the POSIX run's status is " + PosixStatus());
    if (!fs::exists(ezy / "MORVELTI.LOG"))
      Fail("there is no MORVELTI.LOG");
    else if (ReadFile(ezy / "MORVELTI.LOG") != ReadFile(posix_ / "posix.out"))
      Fail("MORVELTI.LOG is not the run's output: " + Shown(ReadFile(ezy / "MORVELTI.LOG")));
    std::string screen = ReadFile(dos_ / "out.txt");
    if (screen.find_first_not_of("\r\n") != std::string::npos)
      Fail("NIGHTLY.BAT wrote to the screen: " + Shown(screen));
    for (const char* file : {"MORVELTI.ERR", "MORVELTI.LOG", "MORVELTI.COM"}) fs::remove(ezy / file);
    if (!SameListing(Files(ezy), "DOS", Files(posix_ / "posix"), "POSIX"))
      Fail("files differ from the POSIX run's");
  }

  // HOSTTEST's own tests all passed, the clock across midnight among them.
  void CheckHostTest(const std::string& output) {
    const std::string last = output.substr(output.rfind('\n') == std::string::npos ? 0 : output.rfind('\n') + 1);
    if (!std::regex_match(last, std::regex("[0-9]+ passed, 0 failed"))) Fail("HOSTTEST: " + output);
    if (output.find("SKIP: this BIOS does not go back") != std::string::npos)
      Fail("the clock was not tried across midnight");
    std::printf("HOSTTEST: %s\n", last.c_str());
  }

  // Every header file written is the POSIX run's.
  void CheckWhole() {
    if (!NeedsPosix("whole")) return;
    for (const std::string& file : HeaderFiles(Disk())) {
      const fs::path posix_file = posix_ / "posix" / file;
      if (!fs::is_regular_file(posix_file) || ReadFile(Disk() / file) != ReadFile(posix_file))
        Fail(file + " is not whole");
    }
  }

  // The measurement of SetUpBench: its figures side by side, and what holds
  // whatever the moment: every run left the POSIX program's files and
  // output, the batch file the same header files; MORVELTI.COM wrote the
  // disk as often on the large area as on the small one, and read it no
  // more than `limit` times as often as the batch file (the time goes
  // mostly into those reads, as DOS walks the directory). The times are
  // only told: they depend on the machine's load.
  void CheckBench(double limit) {
    struct Stretch {
      double seconds = 0;
      long reads = 0, writes = 0;
    };
    std::map<std::string, Stretch> stretches;
    std::istringstream lines(ReadFile(dos_ / "marks"));
    std::string last;
    Stretch at;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string word;
      Stretch now;
      if (!(words >> word >> now.seconds >> now.reads >> now.writes)) {
        Fail("no figures in the mark '" + line + "'");
        return;
      }
      if (!last.empty())
        stretches[last] = {now.seconds - at.seconds, now.reads - at.reads, now.writes - at.writes};
      last = word;
      at = now;
    }
    for (const char* name : {"BATCH", "BIG", "SMALL", "BATCH-AGAIN", "BIG-AGAIN", "SMALL-AGAIN"})
      if (stretches.count(name) == 0) {
        Fail(std::string("no figures for ") + name);
        return;
      }
    std::printf("%-36s %9s %7s %7s\n", "stretch", "seconds", "reads", "writes");
    const std::pair<const char*, const char*> shown[] = {
        {"BATCH", "batch file, new header files"},        {"BIG", "MORVELTI.COM, new header files"},
        {"BATCH-AGAIN", "batch file, over them"},          {"BIG-AGAIN", "MORVELTI.COM, over them"},
        {"SMALL", "MORVELTI.COM, 100 file areas, new"}, {"SMALL-AGAIN", "MORVELTI.COM, 100, over them"}};
    for (const auto& [name, what] : shown)
      std::printf("%-36s %9.2f %7ld %7ld\n", what, stretches[name].seconds, stretches[name].reads,
                  stretches[name].writes);
    for (const auto& [program, batch] : {std::pair{"BIG", "BATCH"}, {"BIG-AGAIN", "BATCH-AGAIN"}}) {
      std::printf("%s against %s: %.2f times the time, %.2f times the reads\n", program, batch,
                  stretches[program].seconds / stretches[batch].seconds,
                  static_cast<double>(stretches[program].reads) / static_cast<double>(stretches[batch].reads));
      if (static_cast<double>(stretches[program].reads) > limit * static_cast<double>(stretches[batch].reads))
        Fail(std::string(program) + " read the disk more than " + std::to_string(limit) + " times as often as " +
             batch);
    }
    for (const char* again : {"", "-AGAIN"}) {
      const Stretch& big = stretches[std::string("BIG") + again];
      const Stretch& small = stretches[std::string("SMALL") + again];
      if (big.writes != small.writes)
        Fail("MORVELTI.COM wrote " + std::to_string(big.writes) + " times on the large area, " +
             std::to_string(small.writes) + " on the small one" + again);
    }
    for (const char* board : {"BIG", "SMALL"})
      if (!SameListing(Files(Disk() / board), "DOS", Files(posix_ / board), "POSIX"))
        Fail(std::string("the files of ") + board + " differ from the POSIX run's");
    for (const auto& [output, posix_output] :
         {std::pair{"BIG.TXT", "BIG.out"}, {"BIG2.TXT", "BIG.out"}, {"SMALL.TXT", "SMALL.out"},
          {"SMALL2.TXT", "SMALL.out"}})
      if (ReadFile(dos_ / "a" / output) != ReadFile(posix_ / posix_output))
        Fail(std::string(output) + " is not the POSIX run's output: " + Shown(ReadFile(dos_ / "a" / output)));
    std::map<std::string, std::string> copied = Files(Disk() / "COPY/EZY"), written = Files(Disk() / "BIG/EZY");
    if (!SameListing(copied, "batch file's", written, "MORVELTI.COM's"))
      Fail("the batch file's header files are not MORVELTI.COM's");
  }

  // The checks Check knows.
  static bool KnownCheck(const std::string& check) {
    static const std::regex known(
        "posix|nightly|hosttest|whole|output~.*|screen!?~.*|bench=.+|"
        "(status|headers|headers-under|headers-over|values-over|kept)=.+");
    return std::regex_match(check, known);
  }

  // Runs one check of the table (one KnownCheck knows).
  void Check(const std::string& check) {
    const std::size_t equals = check.find('=');
    const std::string key = check.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : check.substr(equals + 1);
    auto number = [&]() -> long { return std::strtol(value.c_str(), nullptr, 10); };
    const long headers = static_cast<long>(HeaderFiles(Disk()).size());
    if (check == "posix") {
      CheckPosix();
    } else if (check == "nightly") {
      CheckNightly();
    } else if (check == "hosttest") {
      CheckHostTest(OutputLines(ReadFile(dos_ / "out.txt")));
    } else if (check == "whole") {
      CheckWhole();
    } else if (key == "bench") {
      CheckBench(std::strtod(value.c_str(), nullptr));
    } else if (check.rfind("screen~", 0) == 0 || check.rfind("screen!~", 0) == 0) {
      const bool wanted = check[6] == '~';
      const std::string pattern = check.substr(wanted ? 7 : 8);
      const std::regex row(pattern, std::regex::extended);
      bool found = false;
      for (std::string line : freedos_machine::ScreenLines(ReadFile(dos_ / "screen.bin"))) {
        line.erase(line.find_last_not_of(' ') + 1);
        found = found || std::regex_search(line, row);
      }
      if (found != wanted)
        Fail(std::string(wanted ? "no row of the screen matches '" : "a row of the screen matches '") + pattern +
             "'");
    } else if (check.rfind("output~", 0) == 0) {
      const std::string pattern = check.substr(7);
      const std::string output = OutputLines(ReadFile(dos_ / "out.txt"));
      if (!std::regex_match(output, std::regex(pattern, std::regex::extended)))
        Fail("output '" + Shown(output) + "', expected '" + pattern + "'");
    } else if (key == "status") {
      if (Errorlevel() != value) Fail("ERRORLEVEL " + Errorlevel() + ", expected " + value);
    } else if (key == "headers") {
      if (headers != number())
        Fail(std::to_string(headers) + " header files, expected " + value);
    } else if (key == "headers-under") {
      if (headers >= number())
        Fail(std::to_string(headers) + " header files, expected fewer than " + value);
    } else if (key == "headers-over") {
      if (headers <= number())
        Fail(std::to_string(headers) + " header files, expected more than " + value);
    } else if (key == "values-over") {
      if (static_cast<long>(ValueBytes(board_ / "MORVELTI.CFG")) <= number())
        Fail("the board's MORVELTI.CFG holds no more than " + value + " bytes of values");
    } else if (key == "kept") {
      if (!fs::is_regular_file(Disk() / value) || !fs::is_regular_file(board_ / value) ||
          ReadFile(Disk() / value) != ReadFile(board_ / value))
        Fail(value + " was changed");
    }
  }

  // Every case: INT 09h, 15h, 1Bh, 23h and 24h as they were, and read.
  void CheckVectors() {
    const std::string before = ReadFile(dos_ / "vectors.before"), after = ReadFile(dos_ / "vectors.after");
    if (before != after)
      Fail("interrupt vectors changed: before " + Shown(before) + ", after " + Shown(after));
    static const std::regex vectors(
        "09=[0-9A-F]{4}:[0-9A-F]{4} 15=[0-9A-F]{4}:[0-9A-F]{4} 1B=[0-9A-F]{4}:[0-9A-F]{4} "
        "23=[0-9A-F]{4}:[0-9A-F]{4} 24=[0-9A-F]{4}:[0-9A-F]{4}");
    std::istringstream lines(before);
    bool read = false;
    for (std::string line; !read && std::getline(lines, line);) read = std::regex_match(line, vectors);
    if (!read) Fail("no vectors read: " + Shown(before));
  }

  std::string name_;
  fs::path dos_build_;
  fs::path boards_;
  TempDir work_;
  fs::path dos_;
  fs::path board_;
  fs::path posix_;
  std::map<std::string, std::string> words_;
  int failures_ = 0;
};

// Runs case `name` of tests/freedos/cases.txt with the DOS build's
// programs in `dos_build` and the boards of morvelti-boards in `boards`:
// 0 passed, 1 failed, 2 a fault in the table, 77 skipped (this machine
// lacks qemu, mtools, dosfstools or the boot floppy).
inline int RunCase(const std::string& name, const fs::path& dos_build, const fs::path& boards) {
  return FreeDosCase(name, dos_build, boards).Run();
}

}  // namespace morvelti::testing_support::freedos_cases
