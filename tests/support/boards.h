#pragma once

// The boards the tests run the program on, made in a directory: the
// GoogleTest suites' boards of counted file areas (MakeBoard), and the
// named boards (NamedBoards) that morvelti-boards makes for the DOS and
// Windows legs to compare with the POSIX program's runs. Each board is
// defined here alone.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config_text.h"
#include "temp_dir.h"

namespace morvelti::testing_support {

namespace fs = std::filesystem;

// A board in `dir`: MORVELTI.CFG naming `base_path`, and the file areas
// FLT1.BBS ... in each listed area directory (relative to `dir`).
inline void MakeBoard(const fs::path& dir, const std::string& base_path,
                      const std::vector<std::pair<std::string, int>>& areas,
                      const std::string& title = "THE TEST BOARD") {
  WriteFile(dir / "MORVELTI.CFG", ConfigText(base_path, title));
  for (const auto& [area, count] : areas) {
    fs::create_directories(dir / area);
    for (int i = 1; i <= count; ++i)
      WriteFile(dir / area / ("FLT" + std::to_string(i) + ".BBS"), "");
  }
}

// The same with BasePath EZY\ and the areas EZY\AREA1, EZY\AREA2, ...
// holding the given numbers of file areas.
inline void MakeBoard(const fs::path& dir, std::initializer_list<int> file_areas) {
  std::vector<std::pair<std::string, int>> areas;
  for (int count : file_areas) areas.emplace_back("EZY/AREA" + std::to_string(areas.size() + 1), count);
  MakeBoard(dir, "EZY\\", areas);
}

// 1 MiB of bytes from 1 to 255 but Ctrl+Z, the same on every call.
inline std::string NotAConfig() {
  std::string bytes(1 << 20, '\0');
  std::uint32_t state = 25;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    unsigned value = (state >> 16) % 255 + 1;
    if (value == 26) value = 27;
    byte = static_cast<char>(value);
  }
  return bytes;
}

// What the named boards are made of.
namespace board_parts {

inline const fs::path& ExampleBoard() {
  static const fs::path example = fs::path(MORVELTI_SOURCE_DIR) / "examples/board";
  return example;
}

inline void Touch(const fs::path& path) { WriteFile(path, ""); }

inline void CopyExample(const fs::path& dir) { fs::copy(ExampleBoard(), dir, fs::copy_options::recursive); }

// The example board's MORVELTI.CFG with its first line, the BasePath, as
// `base_path`, or with `title_line` as its second.
inline void ExampleConfig(const fs::path& dir, const std::string& base_path,
                   const std::optional<std::string>& title_line = std::nullopt) {
  const std::string text = ReadFile(ExampleBoard() / "MORVELTI.CFG");
  const std::size_t first_end = text.find("\r\n") + 2;
  std::string rest = text.substr(first_end);
  if (title_line) rest = *title_line + "\r\n" + rest.substr(rest.find("\r\n") + 2);
  WriteFile(dir / "MORVELTI.CFG", base_path + "\r\n" + rest);
}

inline void Areas(const fs::path& dir, int count) {
  fs::create_directories(dir / "EZY/FILES/AREA1");
  for (int i = 1; i <= count; ++i)  // FLT00001.BBS to FLT00999.BBS at most
    Touch(dir / "EZY/FILES/AREA1" / ("FLT00" + std::to_string(1000 + i).substr(1) + ".BBS"));
  ExampleConfig(dir, "EZY\\FILES\\");
}

// The example board with `title` and colour codes made of codes: value n
// (3 to 22) is colour n % 16 in hex, then `repeats` times Ctrl+K "b" and
// that colour; cut to 10 n + `cut` bytes when `cut` is not 0.
inline void ColourCodes(const fs::path& dir, const std::string& title, int repeats, int cut) {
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

inline void LowerCase(const fs::path& dir) {
  fs::create_directories(dir / "ezy/files/area2");
  Touch(dir / "ezy/files/area1/flt00001.bbs");
  Touch(dir / "ezy/files/area1/Flt00002.Bbs");
  Touch(dir / "ezy/files/area2/flt00101.bbs");
  ExampleConfig(dir, "ezy\\files\\");
}

}  // namespace board_parts

// Every named board, by name, each made in the (empty) directory it is
// given.
inline const std::map<std::string, std::function<void(const fs::path&)>>& NamedBoards() {
  using namespace board_parts;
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
      // The example's configuration alone, with its board on drive B:, which
      // the FreeDOS case leaves without a disk.
      {"drive_b",
       [](const fs::path& dir) { ExampleConfig(dir, "B:\\EZY\\FILES\\"); }},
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
      // What DOS runs that ended in the middle leave: a journal whose name
      // slot (13 bytes) names the header file being written, followed by
      // that run's header bytes, and one that names none.
      {"leftovers",
       [](const fs::path& dir) {
         CopyExample(dir);
         WriteFile(dir / "EZY/FILES/AREA1/FL00009.ASC", "wh");
         WriteFile(dir / "EZY/FILES/AREA1/MORVELTI.$$$", std::string("FL00009.ASC\0\0whole", 18));
         WriteFile(dir / "EZY/FILES/AREA2/FL00101.ASC", "half");
         WriteFile(dir / "EZY/FILES/AREA2/MORVELTI.$$$", std::string("FL00101.ASC\0\0whole", 18));
         WriteFile(dir / "EZY/FILES/AREA3/MORVELTI.$$$", std::string(13, '\0') + "whole");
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
      // The Windows comparisons' own: 1 MiB of bytes that are no
      // configuration, without a Ctrl+Z to end it; names DOS refuses in
      // the BasePath, which no area directory has (no AREA1 on either);
      // and the example with 1,000 more file areas in AREA1, so that a run
      // on it lasts long enough for a second run to meet it.
      {"garbage", [](const fs::path& dir) { WriteFile(dir / "MORVELTI.CFG", NotAConfig()); }},
      {"refused_names",
       [](const fs::path& dir) {
         CopyExample(dir);
         ExampleConfig(dir, "EZY\\FI|LES\\");
       }},
      {"together",
       [](const fs::path& dir) {
         CopyExample(dir);
         for (int i = 1; i <= 1000; ++i)
           Touch(dir / "EZY/FILES/AREA1" / ("FLT" + std::to_string(i) + ".BBS"));
       }},
      // The DOS key tests' board: 600 header files in six areas, a run
      // slow enough under a slowed DOSBox to type into.
      {"keys",
       [](const fs::path& dir) {
         ExampleConfig(dir, "EZY\\FILES\\");
         for (int area = 1; area <= 6; ++area)
           for (int i = 1; i <= 100; ++i)
             Touch(dir / ("EZY/FILES/AREA" + std::to_string(area)) /
                   ("FLT0" + std::to_string(area) + std::to_string(1000 + i).substr(1) + ".BBS"));
       }},
  };
  return boards;
}

}  // namespace morvelti::testing_support
