// morvelti-boards: makes the boards that the DOS and Windows programs are
// run on in their tests, and the POSIX program's run of each to compare
// with:
//
//   morvelti-boards [--posix-runs] OUT [NAME]...
//
// makes OUT/NAME/board for every board NAME (all of them when none is
// named). With --posix-runs it also runs the POSIX program on a copy of
// each: OUT/NAME/posix is the board after the run, OUT/NAME/posix.out its
// standard output, OUT/NAME/posix.status its exit status and
// OUT/NAME/posix.screen the screen model at its end (morvelti-screen). It
// ends with 0 when every board was made and every run ended.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "start_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvelti::testing_support::ProgramCopyForUser;
using morvelti::testing_support::ProgramEnd;
using morvelti::testing_support::ReadFile;
using morvelti::testing_support::StartedProgram;
using morvelti::testing_support::StartOptions;
using morvelti::testing_support::WriteFile;

const fs::path kExample = fs::path(MORVELTI_SOURCE_DIR) / "examples/board";

void Touch(const fs::path& path) { WriteFile(path, ""); }

void CopyExample(const fs::path& dir) { fs::copy(kExample, dir, fs::copy_options::recursive); }

// The example board's MORVELTI.CFG with its first line, the BasePath, as
// `base_path`, or with `title_line` as its second.
void ExampleConfig(const fs::path& dir, const std::string& base_path,
                   const std::optional<std::string>& title_line = std::nullopt) {
  const std::string text = ReadFile(kExample / "MORVELTI.CFG");
  const std::size_t first_end = text.find("\r\n") + 2;
  std::string rest = text.substr(first_end);
  if (title_line) rest = *title_line + "\r\n" + rest.substr(rest.find("\r\n") + 2);
  WriteFile(dir / "MORVELTI.CFG", base_path + "\r\n" + rest);
}

void Areas(const fs::path& dir, int count) {
  fs::create_directories(dir / "EZY/FILES/AREA1");
  for (int i = 1; i <= count; ++i)  // FLT00001.BBS to FLT00999.BBS at most
    Touch(dir / "EZY/FILES/AREA1" / ("FLT00" + std::to_string(1000 + i).substr(1) + ".BBS"));
  ExampleConfig(dir, "EZY\\FILES\\");
}

// The example board with `title` and colour codes made of codes: value n
// (3 to 22) is colour n % 16 in hex, then `repeats` times Ctrl+K "b" and
// that colour; cut to 10 n + `cut` bytes when `cut` is not 0.
void ColourCodes(const fs::path& dir, const std::string& title, int repeats, int cut) {
  CopyExample(dir);
  std::string text = "EZY\\FILES\\\r\n" + title + "\r\n";
  for (int n = 3; n <= 22; ++n) {
    char code[3];
    std::snprintf(code, sizeof code, "%02X", n % 16);
    std::string value = code;
    for (int i = 0; i < repeats; ++i) value += std::string("\x0b" "b") + code;
    if (cut != 0) value.resize(std::min<std::size_t>(value.size(), 10 * n + cut));
    text += value + "\r\n";
  }
  WriteFile(dir / "MORVELTI.CFG", text);
}

void LowerCase(const fs::path& dir) {
  fs::create_directories(dir / "ezy/files/area2");
  Touch(dir / "ezy/files/area1/flt00001.bbs");
  Touch(dir / "ezy/files/area1/Flt00002.Bbs");
  Touch(dir / "ezy/files/area2/flt00101.bbs");
  ExampleConfig(dir, "ezy\\files\\");
}

// Every board, by name, each made in the (empty) directory it is given.
const std::map<std::string, std::function<void(const fs::path&)>>& Boards() {
  static const std::map<std::string, std::function<void(const fs::path&)>> boards = {
      {"example", CopyExample},
      // Directories, counted files and BasePath in small letters.
      {"lower_case", LowerCase},
      // An existing header file named in small letters.
      {"lower_case_header",
       [](const fs::path& dir) {
         LowerCase(dir);
         WriteFile(dir / "ezy/files/area1/fl00001.asc", "old header\r\n");
       }},
      // Names without an 8.3 form: DOSBox shows their aliases.
      {"long_names",
       [](const fs::path& dir) {
         for (const char* name : {"FLT00001.BBS", "FLT00002.BBS", "FLT_with_a_long_name.BBS",
                                  "Flt-Mixed-Case-Name.bbs"})
           Touch(dir / "EZY/FILES/AREA1" / name);
         ExampleConfig(dir, "EZY\\FILES\\");
       }},
      {"no_area1",
       [](const fs::path& dir) {
         fs::create_directories(dir / "EZY/FILES/OTHER");
         ExampleConfig(dir, "EZY\\FILES\\");
       }},
      {"no_config", [](const fs::path& dir) { Touch(dir / "EZY/FILES/AREA1/FLT00001.BBS"); }},
      // A directory where pass 2 writes its first header file.
      {"directory_header",
       [](const fs::path& dir) {
         fs::create_directories(dir / "EZY/FILES/AREA2/FL00101.ASC");
         Touch(dir / "EZY/FILES/AREA1/FLT00001.BBS");
         Touch(dir / "EZY/FILES/AREA2/FLT00101.BBS");
         Touch(dir / "EZY/FILES/AREA2/FLT00102.BBS");
         ExampleConfig(dir, "EZY\\FILES\\");
       }},
      // Drive C: is the board's directory, for the emulators and for the
      // POSIX program (MORVELTI_DRIVE_C).
      {"drive_letter",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "C:\\EZY\\FILES\\");
       }},
      // From the root of the current drive, C: on every host.
      {"root_relative",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "\\EZY\\FILES\\");
       }},
      // From drive C's current directory, its root here.
      {"drive_relative",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "C:EZY\\FILES\\");
       }},
      // A name DOS refuses, which the host has all the same.
      {"refused_name",
       [](const fs::path& dir) {
         Touch(dir / "EZY/FI|LES/AREA1/FLT00001.BBS");
         Touch(dir / "EZY/FILES/AREA1/FLT00001.BBS");
         ExampleConfig(dir, "EZY\\FI|LES\\");
       }},
      // A wildcard in a directory's name, FILES beside it. (No host
      // directory named FILE? here: DOSBox hands such a host name through
      // as it stands, which no DOS volume could hold.)
      {"wildcard_name",
       [](const fs::path& dir) {
         Touch(dir / "EZY/FILES/AREA1/FLT00001.BBS");
         ExampleConfig(dir, "EZY\\FILE?\\");
       }},
      // File areas in one area: the names go round above 100.
      {"120_areas", [](const fs::path& dir) { Areas(dir, 120); }},
      {"150_areas", [](const fs::path& dir) { Areas(dir, 150); }},
      // The DOS program holds 32,768 bytes of configuration values in all,
      // in its memory beyond its segment: 30,000 of them in one text; the
      // same spread over the twenty colour codes, each a colour with 375
      // more colour codes after it; exactly 32,768 (10 of BasePath, 40 of
      // colour codes); one byte more.
      {"long_title",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "EZY\\FILES\\", std::string(30000, 'T'));
       }},
      {"spread_colours", [](const fs::path& dir) { ColourCodes(dir, "THE LAST OUTPOST BBS", 375, 0); }},
      {"full_texts",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "EZY\\FILES\\", std::string(32718, 'T'));
       }},
      {"over_texts",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "EZY\\FILES\\", std::string(32719, 'T'));
       }},
      // Colour codes of 100 to 290 bytes, as sysops' own configurations
      // hold them, and a title with codes.
      {"long_colours",
       [](const fs::path& dir) {
         std::string title = "THE LAST OUTPOST BBS";
         for (int i = 1; i <= 40; ++i) title += "\x0b" "b0" + std::to_string(i % 10) + " *";
         ColourCodes(dir, title, 75, 70);
       }},
      // A read-only header file where pass 1 writes its third.
      {"read_only",
       [](const fs::path& dir) {
         CopyExample(dir);
         WriteFile(dir / "EZY/FILES/AREA1/FL00003.ASC", "old header\r\n");
         fs::permissions(dir / "EZY/FILES/AREA1/FL00003.ASC", fs::perms(0444));
       }},
      // What a DOS run that ended in the middle leaves.
      {"leftovers",
       [](const fs::path& dir) {
         CopyExample(dir);
         WriteFile(dir / "EZY/FILES/AREA1/FL00002.$$$", "half");
         WriteFile(dir / "EZY/FILES/AREA1/FL00009.$OK", "whole");
         WriteFile(dir / "EZY/FILES/AREA2/FL00101.$OK", "whole");
       }},
      // Names in small letters where the example has capitals, and an old
      // header file longer than the new one.
      {"other_case",
       [](const fs::path& dir) {
         CopyExample(dir);
         fs::rename(dir / "EZY/FILES/AREA2", dir / "EZY/FILES/area2");
         fs::rename(dir / "EZY/FILES/area2/FLT00101.BBS", dir / "EZY/FILES/area2/flt00101.bbs");
         WriteFile(dir / "EZY/FILES/area2/fl00102.asc",
                   "old header, longer than the new one " + std::string(300, '0') + "\r\n");
       }},
      // A directory in the place of pass 2's second header file.
      {"stops_in_pass_two",
       [](const fs::path& dir) {
         CopyExample(dir);
         fs::create_directory(dir / "EZY/FILES/AREA2/FL00102.ASC");
       }},
      {"without_area1",
       [](const fs::path& dir) {
         CopyExample(dir);
         fs::remove_all(dir / "EZY/FILES/AREA1");
       }},
  };
  return boards;
}

// Root may write a 0444 file, so the POSIX run of read_only is another
// user's, in a directory of its own that the user can reach (the build
// tree may lie where it cannot), from a copy of the program there.
struct OtherUser {
  uid_t uid;
  gid_t gid;
  const morvelti::testing_support::TempDir* dir;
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool posix_runs = !args.empty() && args[0] == "--posix-runs";
  if (posix_runs) args.erase(args.begin());
  if (args.empty()) {
    std::fprintf(stderr, "usage: morvelti-boards [--posix-runs] OUT [NAME]...\n");
    return 2;
  }
  const fs::path out = fs::absolute(args[0]);
  std::vector<std::string> names(args.begin() + 1, args.end());
  if (names.empty())
    for (const auto& [name, make] : Boards()) names.push_back(name);

  std::optional<OtherUser> other;
  fs::create_directories(out);
  morvelti::testing_support::TempDir reachable;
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
    auto board = Boards().find(name);
    if (board == Boards().end()) {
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
