// Times the program against the floor (bench/floor.cpp, the least work
// that leaves a run's result durably on the disk) on three boards: six
// areas of 100 file areas, one area of 32,767 and six areas of 32,767, each
// built in a directory on the default temporary file system (ext4 here)
// and on tmpfs (/dev/shm). Both run as whole processes, in turn (program,
// floor, program, floor, ...), after one run of each that is not counted:
// the first run of a board creates its header files, the counted ones
// replace them, as a board's nightly runs do. It prints the median time of
// each, the median of the ratios pair by pair, and the peak memory of each;
// then the same for the processor time (user and system) of each, which
// waits for the disk do not blur when other work shares the machine.
// The floor's files are checked to be the program's byte for byte.
// Then: the program's peak memory on ten areas of 32,767 file areas and on
// one area of 32,767 FLT files among 200,000 other files; the program on a
// terminal (a pseudo-terminal whose output is read and dropped) against no
// terminal, on one area of 32,767 and on six, with how much faster a run's
// time grows with its work on the terminal; and a one-file board under a
// directory of 100,000 entries against the same board under a small
// directory.
// Usage: morvelti_bench [rounds [place [board]]]   (rounds: default 5, at
// least 2; a short board gets more pairs, as CompareWithFloor says).
// "disk" or "tmpfs" as the place, and a board as "6x100", "1x32767" or
// "6x32767", time that place or that board alone, with nothing after;
// "terminal" as the place times the terminal against none alone.
// Every run is held to the processor the benchmark starts on.

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/start_program.h"
#include "config/config_record.h"
#include "headers/header_template.h"

namespace fs = std::filesystem;
using morvelti::testing_support::ProgramEnd;
using morvelti::testing_support::StartedProgram;
using morvelti::testing_support::StartOptions;

namespace {

struct Board {
  const char* name;
  int areas;
  int file_areas_per_area;
};

// "6x100" for six areas of 100 file areas.
std::string BoardName(const Board& board) {
  return std::to_string(board.areas) + "x" + std::to_string(board.file_areas_per_area);
}

void BuildBoard(const fs::path& root, const Board& board) {
  fs::create_directories(root);
  for (int area = 1; area <= board.areas; ++area) {
    fs::path dir = root / ("AREA" + std::to_string(area));
    fs::create_directory(dir);
    for (int i = 1; i <= board.file_areas_per_area; ++i)
      std::ofstream(dir / ("FLT" + std::to_string(i) + ".BBS"));
  }
}

morvelti::HeaderTemplate SampleHeader() {
  morvelti::ConfigRecord config;
  config.values[0] = "";
  config.values[1] = "THE BENCHMARK BOARD";
  for (int n = 3; n <= morvelti::kConfigValueCount; ++n)
    config.values[static_cast<std::size_t>(n - 1)] = std::to_string(n % 16);
  return morvelti::ComposeHeaderTemplate(config);
}

void WriteConfig(const fs::path& dir, const std::string& base_path) {
  std::ofstream config(dir / "MORVELTI.CFG", std::ios::binary);
  config << base_path << "\r\nTHE BENCHMARK BOARD\r\n";
  for (int n = 3; n <= morvelti::kConfigValueCount; ++n) config << n % 16 << "\r\n";
}

// The processor time (user and system) of the last program run, which the
// disk's own delays do not blur the way they blur the time on the clock.
double g_last_cpu_seconds = 0;

// The peak resident memory of the last program run, in KiB.
long g_last_peak_kib = 0;

// One run of `options` in `dir` (the shared test launcher), waited for in
// one blocking wait; the seconds taken, or a negative number when it did
// not end with status 0. Standard output and error go to /dev/null.
double Run(const fs::path& dir, StartOptions options) {
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return -1;
  options.stdout_fd = null_fd;
  options.stderr_fd = null_fd;
  auto start = std::chrono::steady_clock::now();
  std::optional<ProgramEnd> end = StartedProgram(dir, options).Wait();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  close(null_fd);
  if (!end) return -1;
  g_last_cpu_seconds = end->cpu_seconds;
  g_last_peak_kib = end->peak_kib;
  return end->exit_status == 0 ? took.count() : -1;
}

// One run of the program in `dir`, with no controlling terminal: nothing
// is painted.
double RunProgram(const fs::path& dir) { return Run(dir, StartOptions{}); }

// The same run with a pseudo-terminal of 80x25 as the controlling terminal
// and standard input and output; what the program paints is read and
// dropped by a thread of its own while the launcher waits.
double RunProgramOnTerminal(const fs::path& dir) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  StartOptions options;
  options.terminal = ptsname(master);
  // A terminal the program paints on whatever TERM the benchmark runs under.
  options.environment = {{"TERM", "xterm"}};
  // Held open here until the run has ended, so the reader's read waits
  // for output rather than failing before the program opens its side.
  const int held = open(options.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held < 0) {
    close(master);
    return -1;
  }
  options.stdout_fd = held;
  options.stderr_fd = held;
  std::thread reader([master] {
    char buffer[65536];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  auto start = std::chrono::steady_clock::now();
  std::optional<ProgramEnd> end = StartedProgram(dir, options).Wait();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  close(held);  // no side open now: the reader's read fails and it ends
  reader.join();
  close(master);
  if (!end) return -1;
  g_last_cpu_seconds = end->cpu_seconds;
  return end->exit_status == 0 ? took.count() : -1;
}

// One run of the floor on the board in `root`; the seconds taken, or a
// negative number when it did not end with status 0.
double RunFloor(const fs::path& root, const fs::path& bytes_file, int areas) {
  StartOptions options;
  options.program = MORVELTI_FLOOR;
  options.arguments = {bytes_file.string(), root.string(), std::to_string(areas)};
  return Run(root, options);
}

// The header files of the board's first six areas, path by path.
std::map<std::string, std::string> HeaderFilesOf(const fs::path& root, int areas) {
  std::map<std::string, std::string> files;
  for (int area = 1; area <= areas && area <= 6; ++area) {
    for (const auto& entry : fs::directory_iterator(root / ("AREA" + std::to_string(area)))) {
      const std::string name = entry.path().filename().string();
      if (name.size() != 11 || name.rfind("FL", 0) != 0 || name.find(".ASC") != 7) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().lexically_relative(root).string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

// The best time of `repetitions` runs of `run`; negative when one failed.
template <typename Run>
double Best(int repetitions, Run run) {
  double best = -1;
  for (int r = 0; r < repetitions; ++r) {
    double seconds = run();
    if (seconds < 0) return -1;
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// The program against the floor on `board` under `work`: one uncounted
// run of each, then `rounds` pairs in turn, or as many more as take about
// three seconds, at most 200: a run of a few tens of milliseconds varies
// too much from pair to pair for nine pairs to settle its median. Each
// works on a board of its own, built alike: on a board they shared, each
// run would replace the other's files, and the kernel's deferred work for
// the files one leaves behind would fall to the other, pair by pair. False
// when a run failed or the floor's files were not the program's.
bool CompareWithFloor(const fs::path& work, const Board& board, const fs::path& bytes_file,
                      int rounds) {
  const std::string name = BoardName(board);
  const fs::path root = work / name;
  const fs::path floor_root = work / (name + "-floor");
  BuildBoard(root, board);
  WriteConfig(root, root.string() + "/");
  BuildBoard(floor_root, board);
  const double first = RunProgram(root);
  if (first < 0) return false;
  const double first_floor = RunFloor(floor_root, bytes_file, board.areas);
  if (first_floor < 0) return false;
  if (HeaderFilesOf(floor_root, board.areas) != HeaderFilesOf(root, board.areas)) {
    std::fprintf(stderr, "%s: the floor's files are not the program's\n", board.name);
    return false;
  }
  // The first pair created the files, which the counted pairs replace:
  // their time is a bound, not a measure.
  const double pair = first + first_floor;
  if (pair > 0 && pair * rounds < 3.0)
    rounds = std::min(200, std::max(rounds, static_cast<int>(3.0 / pair)));
  std::vector<double> program, floor, ratios, program_cpu, floor_cpu, cpu_ratios;
  long program_peak = 0, floor_peak = 0;
  for (int r = 0; r < rounds; ++r) {
    const double p = RunProgram(root);
    program_peak = std::max(program_peak, g_last_peak_kib);
    const double p_cpu = g_last_cpu_seconds;
    const double f = RunFloor(floor_root, bytes_file, board.areas);
    floor_peak = std::max(floor_peak, g_last_peak_kib);
    const double f_cpu = g_last_cpu_seconds;
    if (p < 0 || f < 0) return false;
    program.push_back(p);
    floor.push_back(f);
    ratios.push_back(p / f);
    program_cpu.push_back(p_cpu);
    floor_cpu.push_back(f_cpu);
    // The kernel counts processor time in ticks: a run shorter than a tick
    // or two has no ratio worth taking.
    if (f_cpu > 0) cpu_ratios.push_back(p_cpu / f_cpu);
  }
  char cpu_ratio[16] = "-";
  if (!cpu_ratios.empty()) std::snprintf(cpu_ratio, sizeof cpu_ratio, "%.2f", Median(cpu_ratios));
  std::printf("  %-14s %8.3f s %8.3f s %7.2f  %6.1f MiB %6.1f MiB  %7.3f s %7.3f s %6s %6d\n",
              board.name, Median(program), Median(floor), Median(ratios), MiB(program_peak),
              MiB(floor_peak), Median(program_cpu), Median(floor_cpu), cpu_ratio, rounds);
  std::fflush(stdout);
  fs::remove_all(root);
  fs::remove_all(floor_root);
  return true;
}

// The program's peak memory on `board`, built under `work`; negative when
// the run failed.
double PeakMemory(const fs::path& work, const Board& board, int other_files) {
  const fs::path root = work / "memory";
  BuildBoard(root, board);
  for (int i = 0; i < other_files; ++i)
    std::ofstream(root / "AREA1" / ("other" + std::to_string(i) + ".dat"));
  WriteConfig(root, root.string() + "/");
  double peak = RunProgram(root) < 0 ? -1 : MiB(g_last_peak_kib);
  if (peak >= 0 && RunProgram(root) >= 0) peak = std::max(peak, MiB(g_last_peak_kib));
  fs::remove_all(root);
  return peak;
}

// One board's runs on a terminal and with none: clock and processor time.
struct TerminalTimes {
  std::vector<double> none, terminal, none_cpu, terminal_cpu;
};

// How much the time grows from the small board to the large one on a
// terminal, over how much it grows with none, from the medians of each.
double Growth(const std::vector<double>& small_terminal, const std::vector<double>& large_terminal,
              const std::vector<double>& small_none, const std::vector<double>& large_none) {
  return (Median(large_terminal) - Median(small_terminal)) /
         (Median(large_none) - Median(small_none));
}

// The program on a terminal against no terminal, on one area of 32,767
// file areas and on six, built under `work`: one uncounted run of each,
// then `rounds` rounds, or as many as take about five seconds (at most
// 100), each round running both boards with no terminal and on one, in
// turn. It prints the median of each, and how much faster the time grows
// from the small board to the large one on a terminal than with none: the
// screen's cost per file area, against a run's own. False when a run
// failed.
bool CompareTerminal(const fs::path& work, int rounds) {
  const Board boards[2] = {{"1 x 32767", 1, 32767}, {"6 x 32767", 6, 32767}};
  fs::path roots[2];
  double round_time = 0;
  for (int b = 0; b < 2; ++b) {
    roots[b] = work / ("terminal-" + BoardName(boards[b]));
    BuildBoard(roots[b], boards[b]);
    WriteConfig(roots[b], roots[b].string() + "/");
    const double none = RunProgram(roots[b]);
    const double terminal = RunProgramOnTerminal(roots[b]);
    if (none < 0 || terminal < 0) {
      std::fprintf(stderr, "%s: a terminal run did not end normally\n", boards[b].name);
      return false;
    }
    round_time += none + terminal;
  }
  if (round_time > 0 && round_time * rounds < 5.0)
    rounds = std::min(100, std::max(rounds, static_cast<int>(5.0 / round_time)));
  TerminalTimes times[2];
  for (int r = 0; r < rounds; ++r) {
    for (int b = 0; b < 2; ++b) {
      const double none = RunProgram(roots[b]);
      const double none_cpu = g_last_cpu_seconds;
      const double terminal = RunProgramOnTerminal(roots[b]);
      const double terminal_cpu = g_last_cpu_seconds;
      if (none < 0 || terminal < 0) {
        std::fprintf(stderr, "%s: a terminal run did not end normally\n", boards[b].name);
        return false;
      }
      times[b].none.push_back(none);
      times[b].terminal.push_back(terminal);
      times[b].none_cpu.push_back(none_cpu);
      times[b].terminal_cpu.push_back(terminal_cpu);
    }
  }
  std::printf("on a terminal against no terminal, median of %d rounds:\n", rounds);
  std::printf("  %-14s %10s %10s  %9s %9s\n", "board", "terminal", "none", "cpu term",
              "cpu none");
  for (int b = 0; b < 2; ++b) {
    std::printf("  %-14s %8.3f s %8.3f s  %7.3f s %7.3f s\n", boards[b].name,
                Median(times[b].terminal), Median(times[b].none), Median(times[b].terminal_cpu),
                Median(times[b].none_cpu));
  }
  std::printf("  growth from 1 x 32767 to 6 x 32767, terminal over none: %.2f (processor "
              "%.2f)\n",
              Growth(times[0].terminal, times[1].terminal, times[0].none, times[1].none),
              Growth(times[0].terminal_cpu, times[1].terminal_cpu, times[0].none_cpu,
                     times[1].none_cpu));
  std::fflush(stdout);
  for (const fs::path& root : roots) fs::remove_all(root);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 2) rounds = 2;
  const std::string only_place = argc > 2 ? argv[2] : "";
  const std::string only_board = argc > 3 ? argv[3] : "";
  if (!only_place.empty() && only_place != "disk" && only_place != "tmpfs" &&
      only_place != "terminal") {
    std::fprintf(stderr,
                 "usage: morvelti_bench [rounds [disk|tmpfs [AREASxFILE_AREAS] | terminal]]\n");
    return 2;
  }

  // Every run on one processor, the one this starts on: the program and the
  // floor, run in turn, would otherwise each land where the scheduler puts
  // it, and processors that share their core or cache with other work run
  // the same work at speeds a tenth or more apart, for seconds at a time.
  const int processor = sched_getcpu();
  cpu_set_t only;
  CPU_ZERO(&only);
  if (processor >= 0) CPU_SET(processor, &only);
  const bool pinned = processor >= 0 && sched_setaffinity(0, sizeof only, &only) == 0;
  if (pinned)
    std::printf("every run on processor %d\n", processor);
  else
    std::printf("runs not held to one processor: %s\n", std::strerror(errno));

  const morvelti::HeaderTemplate header = SampleHeader();
  const Board boards[] = {
      {"6 x 100", 6, 100},
      {"1 x 32767", 1, 32767},
      {"6 x 32767", 6, 32767},
  };
  struct Place {
    const char* name;
    const char* short_name;
    fs::path base;
  } places[] = {{"temporary directory", "disk", fs::temp_directory_path()},
                {"tmpfs", "tmpfs", "/dev/shm"}};

  // The terminal against none alone, in the temporary directory as in a
  // whole run of the benchmark.
  if (only_place == "terminal") {
    std::string templ = (places[0].base / "morvelti-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
      std::perror(templ.c_str());
      return 1;
    }
    const bool compared = CompareTerminal(templ, rounds);
    std::error_code ignored;
    fs::remove_all(templ, ignored);
    return compared ? 0 : 1;
  }

  int status = 0;
  fs::path first_work;
  for (const Place& place : places) {
    if (!only_place.empty() && only_place != place.short_name) continue;
    std::string templ = (place.base / "morvelti-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
      std::perror(templ.c_str());
      status = 1;
      continue;
    }
    const fs::path work = templ;
    const fs::path bytes_file = work / "header.bytes";
    std::ofstream(bytes_file, std::ios::binary) << header.file_bytes.Copy();
    std::printf("%s (%s), median of at least %d pairs:\n", place.name,
                work.parent_path().c_str(), rounds);
    std::printf("  %-14s %10s %10s %7s  %10s %10s  %9s %9s %6s %6s\n", "board", "program",
                "floor", "ratio", "peak prog", "peak floor", "cpu prog", "cpu floor", "ratio",
                "pairs");
    for (const Board& board : boards) {
      if (!only_board.empty() && only_board != BoardName(board)) continue;
      if (!CompareWithFloor(work, board, bytes_file, rounds)) {
        std::fprintf(stderr, "%s: a run did not end normally\n", board.name);
        status = 1;
      }
    }
    std::error_code ignored;
    if (first_work.empty()) {
      first_work = work;
    } else {
      fs::remove_all(work, ignored);
    }
  }
  const fs::path work = first_work;
  if (work.empty()) return 1;
  if (!only_place.empty()) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
  }

  // Peak memory, as the board grows and beside many other files.
  {
    const double ten = PeakMemory(work, Board{"ten areas", 10, 32767}, 0);
    const double crowded_area = PeakMemory(work, Board{"crowded area", 1, 32767}, 200000);
    const double small = PeakMemory(work, Board{"small", 1, 100}, 0);
    if (ten < 0 || crowded_area < 0 || small < 0) {
      std::fprintf(stderr, "a memory run did not end normally\n");
      status = 1;
    } else {
      std::printf("peak memory: %.1f MiB on 1 x 100, %.1f MiB on 10 x 32767, %.1f MiB on "
                  "32767 FLT files among 200000 others\n",
                  small, ten, crowded_area);
    }
  }

  // The screen on a terminal, against no terminal.
  if (!CompareTerminal(work, rounds)) status = 1;

  // A one-file board beside 100,000 other entries, against the same board
  // in a directory of its own.
  {
    fs::path crowded = work / "crowded";
    fs::create_directories(crowded);
    for (int i = 0; i < 100000; ++i) std::ofstream(crowded / ("entry" + std::to_string(i)));
    fs::path alone = work / "alone";
    fs::create_directories(alone);
    double times[2] = {0, 0};
    const fs::path parents[2] = {alone, crowded};
    for (int which = 0; which < 2; ++which) {
      fs::path root = parents[which] / "board";
      BuildBoard(root, Board{"one file", 1, 1});
      WriteConfig(root, root.string() + "/");
      times[which] = Best(rounds + 2, [&] { return RunProgram(root); });
    }
    if (times[0] < 0 || times[1] < 0) {
      std::fprintf(stderr, "a one-file run did not end normally\n");
      status = 1;
    } else {
      std::printf("one-file board: %.4f s in a small directory, %.4f s beside 100000 "
                  "entries (%.2fx)\n",
                  times[0], times[1], times[1] / times[0]);
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
