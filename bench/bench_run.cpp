// Times header file writing over two boards built in a temporary directory
// and prints header files per second for each: six areas of 100 file areas
// each, and one area of 32,767 file areas. Each board is timed twice: the
// area passes called in this process, and the whole program run as a child
// process in the board's directory (banner, configuration, area scan and
// passes, with no terminal).
// The first run of a board creates its header files; later runs replace
// them, as a board's nightly runs do. Above 100 file areas an area's names
// repeat, so most of the 32,767 header files replace one written before.
// The program makes every header file durable before it is renamed into
// place; the plain loop does not, so its time is the floor of the file work
// alone.
// Two more figures: the program's peak memory on a board of ten areas of
// 32,767 file areas, and the time of a one-file board under a directory of
// 100,000 entries against the same board under a small directory.
// The whole program is also run with a terminal (a pseudo-terminal whose
// output is read and dropped) to show what painting the screen costs, and
// the plainest loop of create, write and rename is timed as the floor.
// Usage: morvelti_bench [repetitions]   (default 3; at least 2)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_record.h"
#include "headers/area_passes.h"
#include "headers/header_template.h"
#include "host/posix/files.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/drive_table.h"
#include "plain_loop.h"
#include "stop/run_control.h"
#include "stop/stop.h"

namespace fs = std::filesystem;

namespace {

struct Board {
  const char* name;
  int areas;
  int file_areas_per_area;
};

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

// One run of the passes with a fresh DOS view, as one program run has.
// Returns the seconds taken and counts the header files written.
double RunPasses(const fs::path& root, short area_count,
                 const morvelti::HeaderTemplate& header, long* written) {
  morvelti::host::PosixHostFiles host;
  morvelti::host::DosFiles files(host, morvelti::host::DriveTable{});
  morvelti::RunControl run(files);
  *written = 0;
  auto start = std::chrono::steady_clock::now();
  morvelti::RunAreaPasses(run, root.string() + "/", area_count, header,
                          [written](int, std::string_view, short, short) {
                            ++*written;
                          });
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

void WriteConfig(const fs::path& dir, const std::string& base_path) {
  std::ofstream config(dir / "MORVELTI.CFG", std::ios::binary);
  config << base_path << "\r\nTHE BENCHMARK BOARD\r\n";
  for (int n = 3; n <= morvelti::kConfigValueCount; ++n) config << n % 16 << "\r\n";
}

// One run of the program in `dir`; the seconds taken, or a negative number
// when it did not end with status 0.
// The processor time (user and system) of the last program run, which the
// disk's own delays do not blur the way they blur the time on the clock.
double g_last_cpu_seconds = 0;

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peak resident memory of the last program run, in KiB.
long g_last_peak_kib = 0;

double RunProgram(const fs::path& dir) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: nothing is painted
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(MORVELTI_BINARY, "morvelti", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  g_last_cpu_seconds = CpuSeconds(usage);
  g_last_peak_kib = usage.ru_maxrss;
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

// The same run with a pseudo-terminal of 80x25 as the controlling terminal
// and standard input and output; what the program paints is read and dropped.
double RunProgramOnTerminal(const fs::path& dir) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  auto start = std::chrono::steady_clock::now();
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(MORVELTI_BINARY, "morvelti", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return -1;
  char buffer[65536];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, WNOHANG, &usage) == child) {
      g_last_cpu_seconds = CpuSeconds(usage);
      close(master);
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
    }
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  g_last_cpu_seconds = CpuSeconds(usage);
  close(master);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

double RunPlainLoop(const fs::path& root, const Board& board, const std::string& bytes) {
  auto start = std::chrono::steady_clock::now();
  for (int area = 1; area <= board.areas && area <= 6; ++area)
    if (!PlainLoop((root / ("AREA" + std::to_string(area))).string(), area,
                   board.file_areas_per_area, bytes))
      return -1;
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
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

void PrintRate(const char* what, double seconds, long header_files) {
  std::printf("  %-30s %8.3f s %10.0f header files/s\n", what, seconds,
              static_cast<double>(header_files) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
  if (repetitions < 2) repetitions = 2;

  std::string templ = (fs::temp_directory_path() / "morvelti-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = templ;
  const morvelti::HeaderTemplate header = SampleHeader();
  const Board boards[] = {
      {"six areas of 100 file areas", 6, 100},
      {"one area of 32767 file areas", 1, 32767},
  };

  int status = 0;
  std::optional<morvelti::Stop> stop = morvelti::StopOf([&] {
    for (const Board& board : boards) {
      fs::path root = work / std::to_string(board.areas);
      BuildBoard(root, board);
      long written = 0;
      const auto area_count = static_cast<short>(board.areas);
      double first = RunPasses(root, area_count, header, &written);
      double best = 0;
      for (int r = 1; r < repetitions; ++r) {
        double seconds = RunPasses(root, area_count, header, &written);
        if (r == 1 || seconds < best) best = seconds;
      }
      std::printf("%s, %ld header files:\n", board.name, written);
      PrintRate("passes, first run", first, written);
      PrintRate("passes, rerun (best)", best, written);

      WriteConfig(root, root.string() + "/");
      double program_cpu = -1, terminal_cpu = -1;
      auto least = [](double& lowest, double seconds) {
        if (lowest < 0 || seconds < lowest) lowest = seconds;
      };
      double program = Best(repetitions, [&] {
        double seconds = RunProgram(root);
        least(program_cpu, g_last_cpu_seconds);
        return seconds;
      });
      double on_terminal = Best(repetitions, [&] {
        double seconds = RunProgramOnTerminal(root);
        least(terminal_cpu, g_last_cpu_seconds);
        return seconds;
      });
      double floor = Best(repetitions, [&] { return RunPlainLoop(root, board, header.file_bytes.Copy()); });
      if (program < 0 || on_terminal < 0 || floor < 0) {
        std::fprintf(stderr, "a run did not end normally\n");
        status = 1;
        continue;
      }
      PrintRate("program, no terminal (best)", program, written);
      PrintRate("program, on a terminal (best)", on_terminal, written);
      PrintRate("plain create/write/rename loop", floor, written);
      std::printf("  processor time: %.3f s with no terminal, %.3f s on a terminal\n",
                  program_cpu, terminal_cpu);
      std::printf("  screen costs %+.1f%% of the time (%+.1f%% of the processor time); "
                  "program takes %.2fx the plain loop\n",
                  (on_terminal / program - 1) * 100, (terminal_cpu / program_cpu - 1) * 100,
                  program / floor);
    }

    // Peak memory: ten areas of 32,767 file areas (six are processed).
    {
      fs::path root = work / "ten";
      BuildBoard(root, Board{"ten areas", 10, 32767});
      WriteConfig(root, root.string() + "/");
      double seconds = RunProgram(root);
      if (seconds < 0) {
        std::fprintf(stderr, "the run of ten areas did not end normally\n");
        status = 1;
      } else {
        std::printf("ten areas of 32767 file areas: %.3f s, peak memory %.1f MiB\n",
                    seconds, static_cast<double>(g_last_peak_kib) / 1024.0);
      }
      fs::remove_all(root);
    }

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
        times[which] = Best(repetitions + 2, [&] { return RunProgram(root); });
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
  });
  if (stop) {
    std::fprintf(stderr, "the passes stopped with error %d\n", stop->code);
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
