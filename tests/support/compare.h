#pragma once

// Comparing another host's run of a board with the POSIX program's run of
// it (morvelti-boards): listings of the files with their bytes, statuses,
// output, screen dumps.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "temp_dir.h"

namespace morvelti::testing_support {

namespace fs = std::filesystem;

// What is under a directory: each entry's path relative to it, a
// directory's with a '/' after it, mapped to a file's bytes ("" for a
// directory). Names in `left_out` are not listed, wherever they are; with
// `fold` the paths are in capitals.
inline std::map<std::string, std::string> Listing(const fs::path& dir, const std::set<std::string>& left_out,
                                           bool fold) {
  std::map<std::string, std::string> listing;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    if (left_out.count(it->path().filename().string()) != 0) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::string name = fs::relative(it->path(), dir).generic_string();
    if (fold) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return static_cast<char>(std::toupper(c));
    });
    if (it->is_directory())
      listing[name + "/"] = "";
    else
      listing[name] = ReadFile(it->path());
  }
  return listing;
}

// Prints how two listings differ; true when they do not.
inline bool SameListing(const std::map<std::string, std::string>& a, const std::string& a_name,
                 const std::map<std::string, std::string>& b, const std::string& b_name) {
  bool same = true;
  for (const auto& [path, bytes] : a) {
    auto other = b.find(path);
    if (other == b.end()) {
      std::printf("    only on %s: %s\n", a_name.c_str(), path.c_str());
      same = false;
    } else if (other->second != bytes) {
      std::printf("    differs: %s (%zu bytes on %s, %zu on %s)\n", path.c_str(), bytes.size(),
                  a_name.c_str(), other->second.size(), b_name.c_str());
      same = false;
    }
  }
  for (const auto& [path, bytes] : b)
    if (a.count(path) == 0) {
      std::printf("    only on %s: %s\n", b_name.c_str(), path.c_str());
      same = false;
    }
  return same;
}

// Bytes as text for a report: controls shown as ^X, the others as they are.
inline std::string Shown(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c < 32 || c == 127) {
      shown += '^';
      shown += static_cast<char>(c == 127 ? '?' : c + 64);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// A status as a batch file or morvelti-boards wrote it: its digits alone,
// "none" when the file is missing.
inline std::string StatusIn(const fs::path& file) {
  if (!fs::exists(file)) return "none";
  std::string digits;
  for (char c : ReadFile(file))
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  return digits;
}

// The files a DOS test puts beside the board, or that a lock leaves.
inline const std::set<std::string>& TestFiles() {
  static const std::set<std::string> names = {
      "RUN.BAT",     "RC.TXT",   "OUT.TXT",  "MORVELTI.COM", "SCRNDUMP.COM", "SCREEN.BIN",
      "MEMORY.TXT",  "HOLDMEM.COM", "HOLD.TXT", ".morvelti-lock"};
  return names;
}


// Compares a DOS run in `run` (the board as the run left it, its
// ERRORLEVEL in `status_file` and its standard output in `output_file`)
// with the POSIX run in `posix` (posix/, posix.status, posix.out): the
// same status, the same output, and the same files with the same bytes,
// but for the test's own; with `fold` the names are compared in capitals.
// Prints each difference; the number of them.
inline int CompareDosRun(const fs::path& run, const fs::path& posix, const std::string& status_file,
                         const std::string& output_file, bool fold) {
  int failures = 0;
  const std::string level = StatusIn(run / status_file), status = StatusIn(posix / "posix.status");
  if (level != status) {
    std::printf("FAIL: ERRORLEVEL %s, POSIX exit status %s\n", level.c_str(), status.c_str());
    ++failures;
  }
  const std::string output = ReadFile(run / output_file), posix_output = ReadFile(posix / "posix.out");
  if (output != posix_output) {
    std::printf("FAIL: standard output differs: %s / %s\n", Shown(output).c_str(),
                Shown(posix_output).c_str());
    ++failures;
  }
  std::set<std::string> left_out = TestFiles();
  left_out.insert(status_file);
  left_out.insert(output_file);
  const auto dos_files = Listing(run, left_out, fold);
  const auto posix_files = Listing(posix / "posix", left_out, fold);
  if (dos_files != posix_files) {
    std::printf("FAIL: files differ:\n");
    SameListing(dos_files, "DOS", posix_files, "POSIX");
    ++failures;
  }
  return failures;
}

// Compares a DOS screen dump (4000 bytes of characters and attributes)
// with the screen model's; prints where they differ. 0 when they do not.
inline int CompareScreenDump(const fs::path& screen, const fs::path& model) {
  if (!fs::is_regular_file(screen) || fs::file_size(screen) != 4000) {
    std::printf("FAIL: no 4000-byte %s from the screen dump\n", screen.filename().c_str());
    return 1;
  }
  const std::string dos = ReadFile(screen), posix = ReadFile(model);
  if (dos == posix) return 0;
  std::size_t at = 0;
  while (at < dos.size() && at < posix.size() && dos[at] == posix[at]) ++at;
  std::printf("FAIL: cells differ from the POSIX screen model at byte %zu (row %zu, column %zu)\n",
              at + 1, at / 160 + 1, at % 160 / 2 + 1);
  return 1;
}

}  // namespace morvelti::testing_support
