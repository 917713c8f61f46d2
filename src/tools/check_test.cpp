#include "tools/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "../tests/support/config_text.h"
#include "areas/area_scan.h"
#include "host/dos_error.h"
#include "host/fake/files.h"
#include "host/fake/process.h"

namespace morvelti::tools {
namespace {

using host::FakeHostFiles;
using testing_support::ConfigText;

// A sound board: EZY\AREA1 with three file areas, EZY\AREA2 with two.
void SoundBoard(FakeHostFiles& fake) {
  // The BasePath is relative and written with a DOS backslash, while the fake's own names use
  // forward slashes. The expected host paths, such as /EZY/AREA3, show that the two meet at the
  // root of the fake.
  fake.AddFile("MORVELTI.CFG", ConfigText("EZY\\"));
  fake.AddDirectory("EZY");
  for (int area : {1, 2}) {
    const std::string dir = "EZY/AREA" + std::to_string(area);
    fake.AddDirectory(dir);
    // Gives AREA1 the files FLT1 to FLT3 and AREA2 the files FLT1 and FLT2. Later cases build on
    // these counts, so a change here also moves the header file names and totals they expect.
    for (int i = 1; i <= (area == 1 ? 3 : 2); ++i)
      fake.AddFile(dir + "/FLT" + std::to_string(i) + ".BBS", "");
  }
}

// ConfigText with line `line` (1-based) replaced by `text`.
std::string ConfigWithLine(int line, const std::string& text) {
  std::istringstream in(ConfigText("EZY\\"));
  std::string result;
  std::string current;
  // Splitting at LF leaves the CR at the end of each line, so it is taken off before the CR LF is
  // put back; otherwise untouched lines would end in CR CR LF. This relies on every line of
  // ConfigText ending in CR LF. A line number beyond the last one changes nothing.
  for (int n = 1; std::getline(in, current); ++n) {
    current.pop_back();  // the CR
    result += (n == line ? text : current) + "\r\n";
  }
  return result;
}

// Replaces every occurrence of `from`, which must not be empty: an empty string is found at every
// position, so the loop would never end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// What one report line must show: it has to begin with `where` exactly, but needs to contain
// `phrase` only somewhere after that, so a case can quote just the part of a message that matters
// to it.
struct Expected {
  std::string where;
  std::string phrase;
};

// One row of the table: a change to the sound board and the report that must follow from it.
struct CheckCase {
  std::string name;
  // Called after SoundBoard, so it states only what differs. A case that adds MORVELTI.CFG puts
  // its own text in place of the sound one.
  std::function<void(FakeHostFiles&)> board;
  std::vector<Expected> findings;  // every "error:" line, in order
  std::vector<Expected> notes = {};  // some of the "note:" lines
};

// The state of the fake host at one moment, by name. Two snapshots are equal only when the same
// names exist with the same kind, mode and bytes.
struct Snapshot {
  std::map<std::string, std::string> contents;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Packs kind, mode and data into one string per name, so a changed permission shows up just as
// changed contents do.
Snapshot Take(const FakeHostFiles& fake) {
  Snapshot snapshot;
  for (const std::string& name : fake.Names()) {
    const auto node = fake.Find(name);
    snapshot.contents[name] = std::to_string(static_cast<int>(node->kind)) + " " +
                              std::to_string(node->mode) + " " + node->data;
  }
  return snapshot;
}

// The report's lines of one kind: "error" or "note".
std::vector<std::string> LinesOf(const std::string& output, const std::string& kind) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // The colons and blanks around the kind keep out messages that merely mention the word: "DOS
    // error 5: the run" and "Path/File access error" do not count as error lines. The closing
    // "morvelti: " line matches neither kind.
    if (line.find(": " + kind + ": ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

const CheckCase kCases[] = {
    {"sound board", [](FakeHostFiles&) {}, {}},
    {"LF line ends",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", Replace(ConfigText("EZY\\"), "\r\n", "\n")); },
     // Said once, of its cause: the BasePath that ran into the title and
     // the colours, and the values that ran out, follow from it.
     {{"MORVELTI.CFG:1", "ends in LF alone"}},
     {{"MORVELTI.CFG:22", "the file ends after 1 of the 22 values, which follows from the line "
                          "ends of LF alone: a run stops with \"Input past end of file\""}}},
    {"one line ending in LF alone",
     [](FakeHostFiles& f) {
       f.AddFile("MORVELTI.CFG", Replace(ConfigText("EZY\\", "NORTH BBS"), "NORTH BBS\r\n",
                                         "NORTH BBS\n"));
     },
     {{"MORVELTI.CFG:2", "ends in LF alone"}},
     {{"MORVELTI.CFG:22", "the file ends after 21 of the 22 values, which follows from the line "
                          "ends of LF alone"}}},
    {"CR line ends, read as CR LF",
     [](FakeHostFiles& f) {
       f.AddFile("MORVELTI.CFG", Replace(ConfigWithLine(5, "0G"), "\r\n", "\r"));
     },
     {{"MORVELTI.CFG:5", "value 5, the colour of \"Current File Area:\", is \"0G\""}}},
    {"no line end at all",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", "EZY\\"); },
     {{"MORVELTI.CFG:1", "no line end at all"}},
     {{"MORVELTI.CFG:1", "the file ends after 1 of the 22 values, which follows from the "
                         "missing line ends"}}},
    {"21 values",
     [](FakeHostFiles& f) {
       std::string text = ConfigText("EZY\\");
       f.AddFile("MORVELTI.CFG", text.substr(0, text.size() - 4));
     },
     {{"MORVELTI.CFG:21", "the file ends after 21 of the 22 values: a run stops with "
                          "\"Input past end of file\""}}},
    {"comma in the title",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigWithLine(2, "NORTH, SOUTH BBS")); },
     {{"MORVELTI.CFG:2", "this line holds values 2 to 3: a comma outside double quotes ends a "
                         "value, so every later value moves 1 place; if the comma belongs to "
                         "the text, quote it: \"NORTH, SOUTH BBS\""},
      {"MORVELTI.CFG:2", "value 3, the colour of the top rule, is \"SOUTH BBS\""},
      {"MORVELTI.CFG:22", "text after value 22 is never read: \"20\""}}},
    {"line ending in a comma",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigWithLine(4, "02,")); },
     {{"MORVELTI.CFG:4", "this line holds values 4 to 5"},
      {"MORVELTI.CFG:4", "value 5, the colour of \"Current File Area:\", is empty"},
      {"MORVELTI.CFG:22", "text after value 22 is never read"}}},
    {"unclosed quote",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigWithLine(2, "\"NORTH, SOUTH BBS")); },
     {{"MORVELTI.CFG:2", "value 2 opens a double quote that this line does not close"}},
     {{"MORVELTI.CFG:22", "the file ends after 2 of the 22 values, which follows from the "
                          "double quote of value 2 that is not closed"}}},
    {"colour typos",
     [](FakeHostFiles& f) {
       f.AddFile("MORVELTI.CFG", Replace(ConfigWithLine(9, "ZZ"), "\r\n19\r\n", "\r\n9\r\n"));
     },
     {{"MORVELTI.CFG:9", "value 9, the colour of the number of files, is \"ZZ\": a colour code "
                         "is two hexadecimal digits"},
      {"MORVELTI.CFG:21", "value 21, the colour of the clock, is \"9\""}}},
    {"comment line",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", "; board colours\r\n" + ConfigText("EZY\\")); },
     {{"MORVELTI.CFG:1", "the BasePath \"; board colours\" does not end in a backslash"},
      {"MORVELTI.CFG:3", "value 3, the colour of the top rule, is \"THE TEST BOARD\""},
      {"MORVELTI.CFG:23", "text after value 22 is never read: \"20\""},
      {"; board colours", "holds \";\", which DOS refuses in a name"}},
     {{"; board coloursAREA1", "not found in the BasePath, which follows from the byte DOS "
                               "refuses in the BasePath"}}},
    {"text after value 22",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("EZY\\") + "\r\nEXTRA LINE\r\n"); },
     {{"MORVELTI.CFG:24", "text after value 22 is never read: \"EXTRA LINE\""}}},
    {"BasePath without backslash",
     [](FakeHostFiles& f) {
       f.AddFile("MORVELTI.CFG", ConfigText("EZY"));
     },
     {{"MORVELTI.CFG:1", "the BasePath \"EZY\" does not end in a backslash; nothing adds one, "
                         "so the first area directory is looked for as \"EZYAREA1\": write "
                         "\"EZY\\\""}},
     {{"EZYAREA1", "EZYAREA1), which follows from the BasePath's missing backslash: the run "
                   "shows \"CHECK CONFIG FILE!"}}},
    {"control byte in the title",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("EZY\\", "MY\x0B" "BBS")); },
     {{"MORVELTI.CFG:2", "the SystemTitle holds the control byte 0x0B, which is no text"}}},
    {"UTF-8 title",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("EZY\\", "CAF\xC3\x89 BBS")); },
     {{"MORVELTI.CFG:2", "the SystemTitle holds UTF-8 text (bytes C3 89), but the board and its "
                         "callers show code page 437, so it reads \"CAF├ë BBS\""}}},
    {"drive without a variable",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("C:\\EZY\\")); },
     {{"C:\\EZY\\", "drive C: has no MORVELTI_DRIVE_C variable"}},
     {{"C:\\EZY\\AREA1", "not found, and neither is the BasePath, which follows from drive C's "
                         "missing variable: the run shows \"AREA1 NOT FOUND, ABORTING\""}}},
    {"a name DOS refuses",
     [](FakeHostFiles& f) {
       f.AddFile("MORVELTI.CFG", ConfigText("EZY\\FI|LES\\"));
       f.AddFile("EZY/FI|LES/AREA1/FLT1.BBS", "");
     },
     {{"EZY\\FI|LES\\", "a name in the BasePath holds \"|\", which DOS refuses in a name"}},
     {{"EZY\\FI|LES\\AREA1", "which follows from the byte DOS refuses in the BasePath"}}},
    {"a control byte in the BasePath",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("C:EZY\x01\\")); },
     // Shown as the code page 437 glyph of 0x01, a white smiling face.
     {{"C:EZY\xE2\x98\xBA\\", "drive C: has no MORVELTI_DRIVE_C variable"},
      {"C:EZY\xE2\x98\xBA\\", "holds the control byte 0x01, which DOS refuses"}},
     {{"C:EZY\xE2\x98\xBA\\AREA1", "not found, and neither is the BasePath, which follows from"}}},
    {"no first area directory",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("OTHER\\")), f.AddDirectory("OTHER"); },
     {{"OTHER\\AREA1", "not found in the BasePath (host path /OTHER/AREA1): the run shows \"CHECK CONFIG FILE!"}}},
    {"area directory that is a file",
     [](FakeHostFiles& f) {
       f.AddFile("EZY/AREA3", "");
       f.AddFile("EZY/AREA4/FLT1.BBS", "");
     },
     {{"EZY\\AREA3", "is a file, not a directory: the run shows \"SHIT1\" and skips it"}},
     {{"EZY\\AREA3\\", "no FLT*.BBS file"}}},
    {"area without file areas",
     [](FakeHostFiles& f) { f.AddDirectory("EZY/AREA3"); },
     {},
     {{"EZY\\AREA3\\", "no FLT*.BBS file: no header file is written here"},
      {"EZY\\AREA4", "not found (host path /EZY/AREA4): the run looks no further"}}},
    {"byte order mark",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", "\xEF\xBB\xBF" + ConfigText("EZY\\")); },
     {{"MORVELTI.CFG:1", "the file begins with a UTF-8 byte order mark (bytes EF BB BF)"}},
     {{"∩╗┐EZY\\AREA1", "not found, and neither is the BasePath (host path /\xEF\xBB\xBF" "EZY/AREA1), "
                       "which follows from the byte order mark at the start of MORVELTI.CFG"}}},
    {"byte order mark before a drive letter",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", "\xEF\xBB\xBF" + ConfigText("C:\\EZY\\")); },
     {{"MORVELTI.CFG:1", "the file begins with a UTF-8 byte order mark (bytes EF BB BF)"}},
     {{"∩╗┐C:\\EZY\\", "holds \":\", which DOS refuses in a name: the run finds no area "
                      "directory under it; this follows from the byte order mark"},
      {"∩╗┐C:\\EZY\\AREA1", "which follows from the byte order mark"}}},
    {"SystemTitle longer than the frame's room",
     [](FakeHostFiles& f) { f.AddFile("MORVELTI.CFG", ConfigText("EZY\\", std::string(59, 'T'))); },
     {},
     {{"MORVELTI.CFG:2", "the SystemTitle has 59 characters: on the run's screen, after "
                         "\"REGISTERED TO: \", the frame has room for 58, and the rest runs over "
                         "it"}}},
    {"area directory this user may not list",
     [](FakeHostFiles& f) {
       f.AddDirectory("EZY/AREA3");
       f.Fail(FakeHostFiles::Call::kList, host::kDosAccessDenied, "AREA3");
     },
     {{"EZY\\AREA3\\", "cannot search EZY\\AREA3\\: DOS error 5: the run takes it to hold "
                       "no file areas and ends with status 4"}}},
    {"area directory the probe cannot look at",
     [](FakeHostFiles& f) {
       f.AddDirectory("EZY/AREA3");
       // Every look at it, as when its parent may not be searched.
       for (int i = 0; i < 8; ++i) f.Fail(FakeHostFiles::Call::kStat, host::kDosAccessDenied, "AREA3");
     },
     {{"EZY\\AREA3", "cannot probe EZY\\AREA3: DOS error 5: the run takes it"}}},
    {"probe that fails where nothing is, before an area directory",
     [](FakeHostFiles& f) {
       f.AddDirectory("EZY/AREA4");
       f.Fail(FakeHostFiles::Call::kOpenRead, host::kDosGeneralFailure, "AREA3");
     },
     {{"EZY\\AREA3", "cannot probe EZY\\AREA3: DOS error 31"},
      {"EZY\\AREA4", "exists, but the run stops looking at the missing AREA3"}},
     {{"EZY\\AREA3", "not found (host path /EZY/AREA3): the run looks no further"}}},
    {"host names without an 8.3 form",
     [](FakeHostFiles& f) {
       f.AddFile("EZY/AREA1/FLT00004-old.BBS", "");
       f.AddFile("EZY/AREA1/.hidden-notes", "");
       f.AddFile("EZY/AREA1/read me first.txt", "");
       f.AddFile("EZY/AREA2/flt9.bbs", "");
     },
     {{"EZY\\AREA1\\", "the host name \"FLT00004-old.BBS\" has no 8.3 form: the file-area count "
                       "and the board do not see it"}},
     {{"EZY\\AREA1\\", "the host name \"read me first.txt\" has no 8.3 form: the board does "
                       "not see it"}}},
    {"read-only header file and a directory in a header file's place",
     [](FakeHostFiles& f) {
       f.AddFile("EZY/AREA1/FL00001.ASC", "old", 0644);
       f.AddFile("EZY/AREA1/fl00002.asc", "old", 0444);
       f.AddDirectory("EZY/AREA2/FL00102.ASC");
     },
     {{"EZY\\AREA1\\FL00002.ASC", "read-only: the run stops here with \"Path/File access error\""},
      {"EZY\\AREA2\\FL00102.ASC", "a directory stands where this header file goes"}}},
    {"header file another program holds",
     [](FakeHostFiles& f) {
       f.AddFile("EZY/AREA2/FL00101.ASC", "old");
       f.Fail(FakeHostFiles::Call::kCheckWritable, host::kDosSharingViolation, "FL00101");
     },
     {{"EZY\\AREA2\\FL00101.ASC", "another program holds this header file: the run stops here "
                                  "with \"Permission denied\""}}},
    {"directory this user may not write in",
     [](FakeHostFiles& f) { f.Fail(FakeHostFiles::Call::kCheckCanWriteIn, host::kDosAccessDenied, "AREA2"); },
     {{"EZY\\AREA2\\", "this user may not create files in this directory"}}},
    {"areas 7 to 10",
     [](FakeHostFiles& f) {
       for (int area = 3; area <= 8; ++area) {
         f.AddDirectory("EZY/AREA" + std::to_string(area));
         f.AddFile("EZY/AREA" + std::to_string(area) + "/FLT1.BBS", "");
       }
       f.AddDirectory("EZY/AREA10");
     },
     {{"EZY\\AREA10", "exists, but the run stops looking at the missing AREA9"}},
     {{"EZY\\AREA7", "found, and left alone: a run writes header files only into AREA1 to AREA6"},
      {"EZY\\AREA8", "found, and left alone"}}},
    {"more than 100 file areas",
     [](FakeHostFiles& f) {
       for (int i = 3; i <= 101; ++i) f.AddFile("EZY/AREA2/FLT" + std::to_string(i) + ".BBS", "");
     },
     {{"EZY\\AREA2\\", "more than 100 file areas"}}},
};

TEST(RunCheck, ReportsEachFindingOnItsLineAndWritesNothing) {
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeHostFiles fake;
    SoundBoard(fake);
    c.board(fake);
    const Snapshot before = Take(fake);

    host::FakeProcess process;
    host::DosFiles files(fake, {});
    const int status = StatusCode(RunCheck(files, fake, {}, process));

    const std::vector<Expected>& expected = c.findings;
    const std::vector<std::string> lines = LinesOf(process.output, "error");
    EXPECT_EQ(lines.size(), expected.size()) << process.output;
    if (lines.size() != expected.size()) continue;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(expected[i].where + ": error: ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(expected[i].phrase), std::string::npos) << lines[i];
    }
    const std::vector<std::string> notes = LinesOf(process.output, "note");
    for (const Expected& note : c.notes) {
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&note](const std::string& line) {
        return line.rfind(note.where + ": note: ", 0) == 0 &&
               line.find(note.phrase) != std::string::npos;
      })) << note.where << ": " << note.phrase << "\n" << process.output;
    }
    EXPECT_EQ(status, expected.empty() ? 0 : 1);
    EXPECT_EQ(process.output.substr(process.output.rfind("morvelti: ")),
              expected.empty() ? "morvelti: no findings\n"
                               : "morvelti: " + std::to_string(expected.size()) +
                                     (expected.size() == 1 ? " finding\n" : " findings\n"));

    EXPECT_TRUE(Take(fake) == before);
    for (auto call : {FakeHostFiles::Call::kCreate, FakeHostFiles::Call::kWrite,
                      FakeHostFiles::Call::kRename, FakeHostFiles::Call::kRemove})
      EXPECT_EQ(fake.Count(call), 0);
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

// Pins the full text and order of the notes, which the table checks only in part: first the scan
// up to the first missing directory, then the file areas of each directory found.
TEST(RunCheck, NotesWhatTheRunWillDoOnASoundBoard) {
  FakeHostFiles fake;
  SoundBoard(fake);
  host::FakeProcess process;
  host::DosFiles files(fake, {});
  EXPECT_EQ(StatusCode(RunCheck(files, fake, {}, process)), 0);
  EXPECT_EQ(process.output,
            "EZY\\AREA1: note: area directory found\n"
            "EZY\\AREA2: note: area directory found\n"
            "EZY\\AREA3: note: not found (host path /EZY/AREA3): the run looks no further\n"
            "EZY\\AREA1\\: note: 3 file areas (FLT*.BBS), header files FL00001.ASC to FL00003.ASC\n"
            "EZY\\AREA2\\: note: 2 file areas (FLT*.BBS), header files FL00101.ASC to FL00102.ASC\n"
            "morvelti: no findings\n");
}

// With no configuration there is no BasePath to look under, so the report must end after this one
// error, without any line about the board.
TEST(RunCheck, AConfigurationThatCannotBeOpenedIsTheOnlyFinding) {
  FakeHostFiles fake;
  host::FakeProcess process;
  host::DosFiles files(fake, {});
  EXPECT_EQ(StatusCode(RunCheck(files, fake, {}, process)), 1);
  EXPECT_EQ(process.output,
            "MORVELTI.CFG: error: cannot be read: File not found (it must be in the current "
            "directory: host path /MORVELTI.CFG)\nmorvelti: 1 finding\n");
}

// The area directories (BasePath + "AREAk\\") that the report tells of one
// by one, in order.
std::vector<std::string> AreaDirectoriesOf(const std::string& output) {
  std::vector<std::string> dirs;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const std::size_t end = line.find(": ");
    if (end == std::string::npos || end == 0 || line[end - 1] != '\\') continue;
    const std::string where = line.substr(0, end);
    if (dirs.empty() || dirs.back() != where) dirs.push_back(where);
  }
  return dirs;
}

TEST(RunCheck, TellsOfTheAreaDirectoriesTheRunsScanAndPassesTake) {
  using Call = FakeHostFiles::Call;
  auto areas = [](FakeHostFiles& f, int first, int last) {
    for (int k = first; k <= last; ++k) f.AddDirectory("EZY/AREA" + std::to_string(k));
  };
  struct Board {
    std::string name;
    std::function<void(FakeHostFiles&)> make;  // what EZY holds
    std::optional<short> area_count;           // the run's scan's
    int passes;                                // area directories that get header files
    std::string base = "EZY\\";
  };
  const Board boards[] = {
      {"three areas", [&](FakeHostFiles& f) { areas(f, 1, 3); }, 3, 3},
      {"all ten areas", [&](FakeHostFiles& f) { areas(f, 1, 10); }, 10, 6},
      {"a gap after area 7", [&](FakeHostFiles& f) { areas(f, 1, 7), areas(f, 9, 10); }, 7, 6},
      {"a file among the areas",
       [&](FakeHostFiles& f) { areas(f, 1, 1), f.AddFile("EZY/AREA2", ""), areas(f, 3, 4); }, 4,
       4},
      {"a file, then nothing",
       [&](FakeHostFiles& f) { areas(f, 1, 1), f.AddFile("EZY/AREA2", ""); }, 2, 2},
      {"files only",
       [](FakeHostFiles& f) {
         for (int k = 1; k <= 10; ++k) f.AddFile("EZY/AREA" + std::to_string(k), "");
       },
       0, 1},
      {"a read-only last area",
       [&](FakeHostFiles& f) { areas(f, 1, 9), f.AddDirectory("EZY/AREA10", 0555); }, 9, 6},
      {"a probe that fails where nothing is",
       [&](FakeHostFiles& f) {
         areas(f, 1, 2), areas(f, 4, 4);
         f.Fail(Call::kOpenRead, host::kDosGeneralFailure, "AREA3");
       },
       2, 2},
      {"no first area", [](FakeHostFiles&) {}, std::nullopt, 0},
      {"no BasePath", [](FakeHostFiles&) {}, std::nullopt, 0, "NONE\\"},
  };
  for (const Board& board : boards) {
    SCOPED_TRACE(board.name);
    auto make = [&board](FakeHostFiles& fake) {
      fake.AddFile("MORVELTI.CFG", ConfigText(board.base));
      fake.AddDirectory("EZY");
      board.make(fake);
    };

    FakeHostFiles run_host;
    make(run_host);
    host::DosFiles run_files(run_host, {});
    RunControl run(run_files);
    std::vector<std::string> shown;
    const std::optional<short> area_count = RunAreaScan(
        run, board.base, [&shown](std::string_view line) { shown.emplace_back(line); });
    EXPECT_EQ(area_count, board.area_count);

    FakeHostFiles check_host;
    make(check_host);
    host::FakeProcess process;
    host::DosFiles check_files(check_host, {});
    RunCheck(check_files, check_host, {}, process);

    // The directories whose file areas --check counts are the passes' own.
    std::vector<std::string> passes;
    for (int pass = 1; pass <= board.passes; ++pass)
      passes.push_back(board.base + "AREA" + std::to_string(pass) + "\\");
    EXPECT_EQ(AreaDirectoriesOf(process.output), passes) << process.output;
    // Each line the scan shows is quoted as the run's.
    for (const std::string& line : shown)
      EXPECT_NE(process.output.find("the run shows \"" + line + "\""), std::string::npos)
          << line << "\n" << process.output;
  }
}

}  // namespace
}  // namespace morvelti::tools
