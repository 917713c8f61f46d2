// morvelti-boards: makes the boards that the DOS and Windows programs are
// run on in their tests (tests/support/boards.h), runs the POSIX program on
// them, and compares the other hosts' runs with the POSIX program's:
//
//   morvelti-boards [--posix-runs] OUT [NAME]...
//
// makes OUT/NAME/board for every board NAME (all of them when none is
// named). With --posix-runs it also runs the POSIX program on a copy of
// each: OUT/NAME/posix is the board after the run, OUT/NAME/posix.out its
// standard output, OUT/NAME/posix.status its exit status and
// OUT/NAME/posix.screen the screen model at its end (morvelti-screen). It
// ends with 0 when every board was made and every run ended.
//
//   morvelti-boards compare-dos [--fold] [--status FILE] [--output FILE] RUN OUT NAME
//
// compares a DOS run in the directory RUN (the board as the run left it,
// its ERRORLEVEL in RUN/RC.TXT and its standard output in RUN/OUT.TXT, or
// the files named) with the POSIX run of OUT/NAME: the same status, the
// same output, and the same files with the same bytes, but for the test's
// own files; with --fold the names are compared in capitals.
//
//   morvelti-boards compare-screen SCREEN OUT NAME
//
// compares a DOS screen dump (4000 bytes of characters and attributes)
// with the screen model at the end of the POSIX run of OUT/NAME.
//
//   morvelti-boards compare-windows POSIX_PROGRAM WINDOWS_PROGRAM NAME
//
// runs the POSIX program and the Windows program (under $WINE, default
// wine) on copies of board NAME and checks that they leave the same: every
// file byte for byte, the same standard output and error and the same exit
// status; then that --check reports the same on each board. Host paths
// differ by host and by scratch directory, so they are left out: the one
// in the line that names a stop's file, and the POSIX --check's host paths
// of what it did not find. NAME "together" instead runs both on one board
// at once (see CompareTogether), and NAME "lock_files" looks at the lock
// files the Windows program makes (see CompareLockFiles).
//
//   morvelti-boards dos-case CASE DOS_BUILD OUT
//
// runs one case of the DOS leg in DOSBox (tests/support/dos_cases.h):
// MORVELTI.COM or a test program of DOS_BUILD on a board of OUT, checked
// against the POSIX run of it; 77 when the case cannot be run here.
//
//   morvelti-boards freedos-case CASE DOS_BUILD OUT
//
// runs one case of the FreeDOS leg (tests/freedos/cases.txt, through
// tests/support/freedos_cases.h): MORVELTI.COM or a test program of
// DOS_BUILD on a board of OUT in FreeDOS under qemu, checked against the
// POSIX run of it; 77 when the case cannot be run here.
//
//   morvelti-boards dos-keys CASE DOS_BUILD OUT
//
// runs one key case (tests/support/dos_keys.h): keys typed into a DOSBox
// window on an X server of its own.
//
// The compare modes print each difference and end with 0 when there is
// none, 1 when there is one.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "boards.h"
#include "compare.h"
#include "dos_cases.h"
#include "dos_keys.h"
#include "freedos_cases.h"
#include "start_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvelti::testing_support::CompareDosRun;
using morvelti::testing_support::CompareScreenDump;
using morvelti::testing_support::Listing;
using morvelti::testing_support::NamedBoards;
using morvelti::testing_support::ProgramCopyForUser;
using morvelti::testing_support::ProgramEnd;
using morvelti::testing_support::ReadFile;
using morvelti::testing_support::SameListing;
using morvelti::testing_support::Shown;
using morvelti::testing_support::StartOptions;
using morvelti::testing_support::StartedProgram;
using morvelti::testing_support::TempDir;
using morvelti::testing_support::WriteFile;

// Root may write a 0444 file, so the POSIX run of read_only is another
// user's, in a directory of its own that the user can reach (the build
// tree may lie where it cannot), from a copy of the program there.
struct OtherUser {
  uid_t uid;
  gid_t gid;
  const TempDir* dir;
  fs::path program;
};

void GiveTo(const fs::path& dir, uid_t uid, gid_t gid) {
  if (lchown(dir.c_str(), uid, gid) != 0) std::perror(dir.c_str());
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (lchown(entry.path().c_str(), uid, gid) != 0) std::perror(entry.path().c_str());
}

bool RunPosix(const fs::path& out, const std::string& name, const std::optional<OtherUser>& other) {
  const bool as_other = name == "read_only" && other;
  const fs::path posix = as_other ? other->dir->path() / name : out / "posix";
  fs::copy(out / "board", posix, fs::copy_options::recursive);
  StartOptions options;
  options.environment = {{"MORVELTI_DRIVE_C", posix.string()}};
  if (as_other) {
    GiveTo(posix, other->uid, other->gid);
    options.uid = other->uid;
    options.gid = other->gid;
    options.program = other->program.string();
  }
  std::optional<ProgramEnd> end = StartedProgram(posix, options).Finish(std::chrono::minutes(2));
  if (!end) {
    std::fprintf(stderr, "morvelti-boards: the POSIX run of %s did not end\n", name.c_str());
    return false;
  }
  if (as_other) fs::copy(posix, out / "posix", fs::copy_options::recursive);
  WriteFile(out / "posix.out", end->output);
  WriteFile(out / "posix.status", std::to_string(end->exit_status) + "\n");

  // The screen model's run, on a copy of its own.
  const fs::path screen = out / "screen";
  fs::copy(out / "board", screen, fs::copy_options::recursive);
  StartOptions model;
  model.program = MORVELTI_SCREEN_MODEL;
  model.arguments = {(out / "posix.screen").string()};
  model.environment = {{"MORVELTI_DRIVE_C", screen.string()}};
  const bool ended = StartedProgram(screen, model).Finish(std::chrono::minutes(2)).has_value();
  fs::remove_all(screen);
  if (!ended) std::fprintf(stderr, "morvelti-boards: the screen model of %s did not end\n", name.c_str());
  return ended;
}

int CompareDos(std::vector<std::string> args) {
  bool fold = false;
  std::string status_file = "RC.TXT", output_file = "OUT.TXT";
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--fold") {
      fold = true;
      args.erase(args.begin());
    } else if ((args[0] == "--status" || args[0] == "--output") && args.size() > 1) {
      (args[0] == "--status" ? status_file : output_file) = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else {
      break;
    }
  }
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: morvelti-boards compare-dos [--fold] [--status FILE] "
                         "[--output FILE] RUN OUT NAME\n");
    return 2;
  }
  return CompareDosRun(args[0], fs::path(args[1]) / args[2], status_file, output_file, fold) == 0 ? 0 : 1;
}

int CompareScreen(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: morvelti-boards compare-screen SCREEN OUT NAME\n");
    return 2;
  }
  return CompareScreenDump(args[0], fs::path(args[1]) / args[2] / "posix.screen");
}

// A mode that runs one case of a DOS leg: CASE DOS_BUILD OUT, the case
// run by `run` with the build and the output directory made absolute.
int DosLegMode(const char* mode, const std::vector<std::string>& args,
               int (*run)(const std::string&, const fs::path&, const fs::path&)) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: morvelti-boards %s CASE DOS_BUILD OUT\n", mode);
    return 2;
  }
  return run(args[0], fs::absolute(args[1]), fs::absolute(args[2]));
}

// One program's run to its end in `dir`, with no terminal and no standard
// input; nullopt when it has not ended in five minutes.
std::optional<ProgramEnd> RunIn(const fs::path& dir, const std::string& program,
                                const std::vector<std::string>& arguments) {
  StartOptions options;
  options.program = program;
  options.arguments = arguments;
  return StartedProgram(dir, options).Finish(std::chrono::minutes(5));
}

// What the Windows program is started as: the Wine loader, with the
// program and its arguments after it.
struct Hosts {
  std::string posix;
  std::string wine;
  std::string windows;
  std::optional<ProgramEnd> Run(bool on_windows, const fs::path& dir,
                                std::vector<std::string> arguments = {}) const {
    if (!on_windows) return RunIn(dir, posix, arguments);
    arguments.insert(arguments.begin(), windows);
    return RunIn(dir, wine, arguments);
  }
};

// The host path a stop's report names, and those the POSIX --check gives
// of what it did not find, cut out.
std::string WithoutHostPaths(const std::string& text) {
  static const std::regex stop_file(R"(^(morvelti: cannot [a-z]+ [^ ]+) \([^)]*\): )",
                                    std::regex::multiline);
  static const std::regex host_path(R"( \(host path [^)]*\))");
  return std::regex_replace(std::regex_replace(text, stop_file, "$1 (HOST): "), host_path, "");
}

bool CompareOnBoth(const Hosts& hosts, const fs::path& scratch, const std::string& name) {
  const fs::path dirs[2] = {scratch / "posix", scratch / "windows"};
  for (const fs::path& dir : dirs) {
    fs::create_directories(dir);
    NamedBoards().at(name)(dir);
  }
  std::optional<ProgramEnd> runs[2], checks[2];
  for (int host = 0; host < 2; ++host) {
    runs[host] = hosts.Run(host == 1, dirs[host]);
    // --check looks at the board as the run left it, on each host.
    if (runs[host]) checks[host] = hosts.Run(host == 1, dirs[host], {"--check"});
    if (!runs[host] || !checks[host]) {
      std::printf("%s: the %s run did not end\n", name.c_str(), host == 0 ? "POSIX" : "Windows");
      return false;
    }
  }
  bool same = true;
  if (runs[0]->exit_status != runs[1]->exit_status || runs[0]->signal != 0 || runs[1]->signal != 0) {
    std::printf("%s: exit status %d on POSIX, %d on Windows (signals %d, %d)\n", name.c_str(),
                runs[0]->exit_status, runs[1]->exit_status, runs[0]->signal, runs[1]->signal);
    same = false;
  }
  if (runs[0]->output != runs[1]->output) {
    std::printf("%s: the standard output differs:\n    %s\n    %s\n", name.c_str(),
                Shown(runs[0]->output).c_str(), Shown(runs[1]->output).c_str());
    same = false;
  }
  if (WithoutHostPaths(runs[0]->error_output) != WithoutHostPaths(runs[1]->error_output)) {
    std::printf("%s: the standard error differs:\n%s%s", name.c_str(),
                runs[0]->error_output.c_str(), runs[1]->error_output.c_str());
    same = false;
  }
  if (checks[0]->exit_status != checks[1]->exit_status ||
      WithoutHostPaths(checks[0]->output) != checks[1]->output) {
    std::printf("%s: --check differs (status %d on POSIX, %d on Windows):\n%s\n----\n%s\n",
                name.c_str(), checks[0]->exit_status, checks[1]->exit_status,
                WithoutHostPaths(checks[0]->output).c_str(), checks[1]->output.c_str());
    same = false;
  }
  if (!SameListing(Listing(dirs[0], {}, false), "POSIX", Listing(dirs[1], {}, false), "Windows")) {
    std::printf("%s: the trees differ\n", name.c_str());
    same = false;
  }
  if (same)
    std::printf("%s: exit status %d on both, same output and files, same --check\n", name.c_str(),
                runs[1]->exit_status);
  return same;
}

// A POSIX run and a Windows run on one board at once: the POSIX run starts
// while the Windows program, the slower, is writing (its temporary files
// are there), waits for its lock, and runs in full after it; both end
// normally with every header file whole, and neither removes the other's
// temporary files.
bool CompareTogether(const Hosts& hosts, const fs::path& scratch) {
  const fs::path expected = scratch / "expected", together = scratch / "together";
  for (const fs::path& dir : {expected, together}) {
    fs::create_directories(dir);
    NamedBoards().at("together")(dir);
  }
  std::optional<ProgramEnd> alone = hosts.Run(false, expected);
  if (!alone || alone->exit_status != 0) {
    std::printf("together: the POSIX run alone did not end normally\n");
    return false;
  }
  StartOptions options;
  options.program = hosts.wine;
  options.arguments = {hosts.windows};
  StartedProgram windows(together, options);
  // The Windows program's temporary files, a state that holds until its
  // install; the directory is looked at until one is there.
  const fs::path area = together / "EZY/FILES/AREA1";
  auto writing = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(area, error)) {
      const std::string file = entry.path().filename().string();
      if (file.size() >= 12 && file.compare(file.size() - 12, 12, "morvelti-new") == 0) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool seen = false;
  while (!(seen = writing()) && std::chrono::steady_clock::now() < deadline &&
         !windows.Finish(std::chrono::milliseconds(0)))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  bool ok = true;
  if (!seen) {
    std::printf("together: the Windows program wrote no temporary file while it ran\n");
    ok = false;
  }
  std::optional<ProgramEnd> posix = hosts.Run(false, together);
  std::optional<ProgramEnd> windows_end = windows.Finish(std::chrono::minutes(5));
  if (!posix || !windows_end || posix->exit_status != 0 || windows_end->exit_status != 0) {
    std::printf("together: exit status %d on POSIX, %d on Windows\n%s%s%s%s",
                posix ? posix->exit_status : -1, windows_end ? windows_end->exit_status : -1,
                posix ? posix->output.c_str() : "", posix ? posix->error_output.c_str() : "",
                windows_end ? windows_end->output.c_str() : "",
                windows_end ? windows_end->error_output.c_str() : "");
    ok = false;
  }
  if (!SameListing(Listing(expected, {}, false), "one run's", Listing(together, {}, false),
                   "the two runs'")) {
    std::printf("together: the tree differs from one run's\n");
    ok = false;
  }
  if (ok) std::printf("together: a POSIX run during a Windows run waited; both ended normally, files whole\n");
  return ok;
}

// The lock files MORVELTI.EXE makes under Wine: never more open than their
// area directory (the owner may read and write, the group and others may
// write only where the directory lets them; the group bits follow Wine's
// umask, as Wine shows the program no group), hidden, and never made or
// locked through a symbolic link at the name, which stops the run before
// it writes. A lock file it made in a world-writable directory is one that
// another user's POSIX run locks in its turn. A lock that a POSIX process
// holds, MORVELTI.EXE waits for as the POSIX program does, and says so,
// naming no holder: --wait=0 and --wait=1 end with status 75 and nothing
// written.
bool CompareLockFiles(const Hosts& hosts, const fs::path& scratch) {
  bool ok = true;
  auto fail = [&ok](const std::string& what) {
    std::printf("lock_files: %s\n", what.c_str());
    ok = false;
  };
  auto ended = [&](const std::optional<ProgramEnd>& end, const char* what) {
    if (!end) fail(std::string(what) + ": the run did not end");
    return end.has_value();
  };
  // Two area directories, one only its owner may write in and one that
  // everyone may.
  const fs::path modes = scratch / "modes";
  morvelti::testing_support::MakeBoard(modes, "EZY\\", {{"EZY/AREA1", 1}, {"EZY/AREA2", 0}});
  fs::permissions(modes / "EZY/AREA1", fs::perms(0755));
  fs::permissions(modes / "EZY/AREA2", fs::perms(01777));
  std::optional<ProgramEnd> made = hosts.Run(true, modes);
  if (ended(made, "modes")) {
    if (made->exit_status != 0)
      fail("modes: exit status " + std::to_string(made->exit_status) + ": " + made->output);
    const struct {
      const char* area;
      unsigned at_least, at_most;
    } wanted[] = {{"EZY/AREA1", 0600, 0644}, {"EZY/AREA2", 0666, 0666}};
    for (const auto& w : wanted) {
      struct stat st {};
      const fs::path lock = modes / w.area / ".morvelti-lock";
      if (lstat(lock.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(std::string(w.area) + ": no lock file");
        continue;
      }
      const unsigned mode = st.st_mode & 07777;
      if ((mode & w.at_least) != w.at_least || (mode & ~w.at_most) != 0) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%s: lock file mode %04o", w.area, mode);
        fail(shown);
      }
    }
  }
  // Another user may lock and write where everyone may write.
  if (const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr) {
    TempDir reachable;
    fs::permissions(reachable.path(), fs::perms(0755));
    fs::permissions(scratch, fs::perms(0755));
    std::optional<fs::path> copy =
        ProgramCopyForUser(reachable.path(), nobody->pw_uid, nobody->pw_gid);
    if (copy) {
      // A board of its own whose AREA1 is that directory.
      WriteFile(modes / "EZY/AREA2/FLT1.BBS", "");
      const fs::path board = modes / "nobody";
      WriteFile(board / "MORVELTI.CFG",
                morvelti::testing_support::ConfigText(board.string() + "/"));
      fs::create_directory_symlink(modes / "EZY/AREA2", board / "AREA1");
      StartOptions options;
      options.uid = nobody->pw_uid;
      options.gid = nobody->pw_gid;
      options.program = copy->string();
      std::optional<ProgramEnd> other =
          StartedProgram(board, options).Finish(std::chrono::minutes(2));
      if (ended(other, "another user's run") &&
          (other->exit_status != 0 || !fs::exists(modes / "EZY/AREA2/FL00001.ASC")))
        fail("another user's POSIX run: exit status " + std::to_string(other->exit_status) +
             ": " + other->output + other->error_output);
    }
  }
  // A lock held on the POSIX side.
  const fs::path held = scratch / "held";
  morvelti::testing_support::MakeBoard(held, "EZY\\", {{"EZY/AREA1", 1}});
  const int lock_fd =
      open((held / "EZY/AREA1/.morvelti-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  struct flock first_byte {};
  first_byte.l_type = F_WRLCK;
  first_byte.l_whence = SEEK_SET;
  first_byte.l_len = 1;
  if (lock_fd < 0 || fcntl(lock_fd, F_SETLK, &first_byte) != 0) {
    fail("held: the lock could not be taken here");
  } else {
    const std::string area = "EZY\\AREA1 (";
    const struct {
      const char* argument;
      std::vector<std::string> lines;  // each line's start, and its end
    } waits[] = {
        {"--wait=0", {"morvelti: cannot lock " + area, "): held by another run"}},
        {"--wait=1",
         {"morvelti: waiting up to 1 second for the lock of " + area,
          "), held by another run", "morvelti: cannot lock " + area,
          "): held by another run for 1 second"}},
    };
    for (const auto& w : waits) {
      std::optional<ProgramEnd> end = hosts.Run(true, held, {w.argument});
      if (!ended(end, w.argument)) continue;
      static const std::regex report(
          "\r\nPermission denied in line 1000 of module MORVELTI at address "
          "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
      bool told = true;
      std::size_t at = 0;
      for (std::size_t i = 0; i < w.lines.size(); i += 2) {
        const std::size_t line_end = end->error_output.find('\n', at);
        const std::string line = end->error_output.substr(at, line_end - at);
        told = told && line_end != std::string::npos && line.rfind(w.lines[i], 0) == 0 &&
               line.size() >= w.lines[i + 1].size() &&
               line.compare(line.size() - w.lines[i + 1].size(), std::string::npos,
                            w.lines[i + 1]) == 0;
        at = line_end + 1;
      }
      if (end->exit_status != 75 || !std::regex_match(end->output, report) || !told ||
          at != end->error_output.size() || fs::exists(held / "EZY/AREA1/FL00001.ASC"))
        fail(std::string(w.argument) + ": exit status " + std::to_string(end->exit_status) +
             ": " + end->output + end->error_output);
    }
  }
  if (lock_fd >= 0) close(lock_fd);

  // A link at the lock file's name, leading out of the board.
  const fs::path linked = scratch / "linked";
  morvelti::testing_support::MakeBoard(linked, "EZY\\", {{"EZY/AREA1", 1}});
  fs::create_directories(scratch / "outside");
  fs::create_symlink(scratch / "outside" / "target", linked / "EZY/AREA1/.morvelti-lock");
  std::optional<ProgramEnd> refused = hosts.Run(true, linked);
  if (ended(refused, "linked")) {
    static const std::regex report(
        "\r\nPath/File access error in line 1000 of module MORVELTI at address "
        "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
    if (refused->exit_status != 1 || !std::regex_match(refused->output, report) ||
        refused->error_output.rfind("morvelti: cannot lock EZY\\AREA1 (", 0) != 0)
      fail("linked: exit status " + std::to_string(refused->exit_status) + ": " +
           refused->output + refused->error_output);
    if (fs::exists(scratch / "outside" / "target")) fail("linked: the link's target was made");
    if (fs::exists(linked / "EZY/AREA1/FL00001.ASC")) fail("linked: a header file was written");
  }
  if (ok)
    std::printf("lock_files: as open as their directories, no link followed, a held lock "
                "waited for\n");
  return ok;
}

int CompareWindows(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: morvelti-boards compare-windows POSIX_PROGRAM WINDOWS_PROGRAM NAME\n");
    return 2;
  }
  const char* wine = std::getenv("WINE");
  Hosts hosts{fs::absolute(args[0]).string(), wine != nullptr && *wine != 0 ? wine : "wine",
              fs::absolute(args[1]).string()};
  // The loader is found on PATH, as a shell finds it.
  if (hosts.wine.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::string found;
    for (std::size_t start = 0; start <= dirs.size();) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const fs::path candidate = fs::path(dirs.substr(start, end - start)) / hosts.wine;
      if (access(candidate.c_str(), X_OK) == 0) {
        found = candidate.string();
        break;
      }
      start = end + 1;
    }
    if (found.empty()) {
      std::printf("SKIP: %s is not installed\n", hosts.wine.c_str());
      return 77;
    }
    hosts.wine = found;
  }
  const std::string& name = args[2];
  if (name != "together" && name != "lock_files" && NamedBoards().count(name) == 0) {
    std::fprintf(stderr, "morvelti-boards: no board %s\n", name.c_str());
    return 2;
  }
  TempDir scratch;
  const bool same = name == "together"     ? CompareTogether(hosts, scratch.path())
                    : name == "lock_files" ? CompareLockFiles(hosts, scratch.path())
                                           : CompareOnBoth(hosts, scratch.path(), name);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string mode = args.empty() ? "" : args[0];
  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  if (mode == "compare-dos") return CompareDos(rest);
  if (mode == "compare-screen") return CompareScreen(rest);
  if (mode == "compare-windows") return CompareWindows(rest);
  if (mode == "dos-case")
    return DosLegMode("dos-case", rest, morvelti::testing_support::dos_cases::RunCase);
  if (mode == "dos-keys")
    return DosLegMode("dos-keys", rest, morvelti::testing_support::dos_keys::RunKeyCase);
  if (mode == "freedos-case")
    return DosLegMode("freedos-case", rest, morvelti::testing_support::freedos_cases::RunCase);
  const bool posix_runs = mode == "--posix-runs";
  if (posix_runs) args.erase(args.begin());
  if (args.empty()) {
    std::fprintf(stderr, "usage: morvelti-boards [--posix-runs] OUT [NAME]...\n"
                         "       morvelti-boards compare-dos [--fold] [--status FILE] [--output FILE] RUN OUT NAME\n"
                         "       morvelti-boards compare-screen SCREEN OUT NAME\n"
                         "       morvelti-boards compare-windows POSIX_PROGRAM WINDOWS_PROGRAM NAME\n"
                         "       morvelti-boards dos-case CASE DOS_BUILD OUT\n"
                         "       morvelti-boards dos-keys CASE DOS_BUILD OUT\n"
                         "       morvelti-boards freedos-case CASE DOS_BUILD OUT\n");
    return 2;
  }
  const fs::path out = fs::absolute(args[0]);
  std::vector<std::string> names(args.begin() + 1, args.end());
  if (names.empty())
    for (const auto& [name, make] : NamedBoards()) names.push_back(name);

  std::optional<OtherUser> other;
  fs::create_directories(out);
  TempDir reachable;
  if (posix_runs && geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    fs::permissions(reachable.path(), fs::perms(0755));
    if (nobody != nullptr && nobody->pw_uid != 0)
      if (auto copy = ProgramCopyForUser(reachable.path(), nobody->pw_uid, nobody->pw_gid))
        other = OtherUser{nobody->pw_uid, nobody->pw_gid, &reachable, *copy};
    if (!other) std::fprintf(stderr, "morvelti-boards: read_only is run as root\n");
  }

  bool ok = true;
  for (const std::string& name : names) {
    auto board = NamedBoards().find(name);
    if (board == NamedBoards().end()) {
      std::fprintf(stderr, "morvelti-boards: no board %s\n", name.c_str());
      return 2;
    }
    const fs::path dir = out / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "board");
    board->second(dir / "board");
    if (posix_runs) ok = RunPosix(dir, name, other) && ok;
  }
  return ok ? 0 : 1;
}
