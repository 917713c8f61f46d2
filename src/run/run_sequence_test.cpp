#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "../tests/support/config_text.h"
#include "../tests/support/report_text.h"
#include "config/config_reader.h"
#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/fake/keyboard.h"
#include "host/fake/process.h"
#include "run/break_poll.h"
#include "stop/exit_status_testing.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

using testing_support::WithoutAddress;

using host::FakeDosFiles;
using Call = FakeDosFiles::Call;
using Event = host::Keyboard::Event;

class RunSequence : public testing::Test {
 protected:
  RunSequence() {
    fake.AddFile("MORVELTI.CFG", testing_support::ConfigText("EZY\\"));
    fake.AddDirectory("EZY");
    AddArea(1, 3);
    AddArea(2, 2);
    AddArea(3, 4);
  }

  void AddArea(int area, int file_areas) {
    std::string dir = "EZY\\AREA" + std::to_string(area);
    fake.AddDirectory(dir);
    for (int i = 1; i <= file_areas; ++i)
      fake.AddFile(dir + "\\FLT" + std::to_string(i) + ".BBS", "");
  }

  ExitStatus Run() {
    RunHost run_host{fake, process, console, keyboard, nullptr};
    return RunMorvelti(run_host);
  }

  std::vector<std::string> HeaderFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : fake.Names())
      if (name.find("FL0") != std::string::npos) names.push_back(name);
    return names;
  }

  FakeDosFiles fake;
  host::FakeProcess process;
  console::Console console;
  host::FakeKeyboard keyboard;
};

TEST_F(RunSequence, WritesEveryHeaderFileAndLeavesTheLastPanel) {
  EXPECT_EQ(Run(), ExitStatus::kNormal);
  EXPECT_EQ(process.output, "");
  EXPECT_EQ(HeaderFiles(),
            (std::vector<std::string>{
                "EZY\\AREA1\\FL00001.ASC", "EZY\\AREA1\\FL00002.ASC",
                "EZY\\AREA1\\FL00003.ASC", "EZY\\AREA2\\FL00101.ASC",
                "EZY\\AREA2\\FL00102.ASC", "EZY\\AREA3\\FL00201.ASC",
                "EZY\\AREA3\\FL00202.ASC", "EZY\\AREA3\\FL00203.ASC",
                "EZY\\AREA3\\FL00204.ASC"}));
  EXPECT_EQ(console.Screen().RowText(7).substr(0, 20), "  \xBA  EZY\\AREA3\\     ");
  EXPECT_EQ(console.Screen().RowText(10).substr(5, 26), "WORKING ON FILE AREA: 4   ");
}

// Names repeat above 100 file areas. A name whose file went in with a full
// batch earlier in the pass (here each pass's 100th file fills the batch)
// is not written again: each name of the board is made once.
TEST_F(RunSequence, EachNameIsWrittenOnceThoughAFullBatchWentInBetween) {
  for (int area = 1; area <= 3; ++area) AddArea(area, 150);
  EXPECT_EQ(Run(), ExitStatus::kNormal);
  EXPECT_EQ(HeaderFiles().size(), 300u);
  EXPECT_EQ(fake.Count(Call::kBegin), 300);
  // Each name on an install's line is a file put in place.
  std::size_t installed = 0;
  for (const std::string& entry : fake.Log())
    if (entry.rfind("install", 0) == 0)
      installed += static_cast<std::size_t>(std::count(entry.begin(), entry.end(), ' '));
  EXPECT_EQ(installed, 300u);
  EXPECT_EQ(fake.OpenTemporaries(), 0u);
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

TEST_F(RunSequence, MissingConfigurationIsReportedBelowTheBanner) {
  fake = FakeDosFiles();
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nFile not found in module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(console.Screen().RowText(1).substr(0, 3), "  \xC9");
  EXPECT_EQ(console.Screen().cursor_row, 13);
  // The configuration was looked for, and nothing else: no area probed.
  EXPECT_EQ(fake.Count(Call::kOpen), 1);
}

TEST_F(RunSequence, MissingFirstAreaWritesItsMessageAndEndsWithStatusTwo) {
  fake = FakeDosFiles();
  fake.AddFile("MORVELTI.CFG", testing_support::ConfigText("EZY\\"));
  fake.AddDirectory("EZY");
  EXPECT_EQ(Run(), ExitStatus::kNoFirstArea);
  EXPECT_EQ(console.Screen().RowText(13).substr(0, 62),
            "CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING");
  EXPECT_TRUE(HeaderFiles().empty());
  EXPECT_EQ(process.output, "");
}

TEST_F(RunSequence, WithoutAScreenTheScanLinesAlsoGoToStandardError) {
  fake = FakeDosFiles();
  fake.AddFile("MORVELTI.CFG", testing_support::ConfigText("EZY\\"));
  fake.AddDirectory("EZY");
  fake.AddFile("EZY\\AREA1", "");
  EXPECT_EQ(Run(), ExitStatus::kNormal);
  EXPECT_EQ(process.error, "morvelti: SHIT1\n");

  fake = FakeDosFiles();
  fake.AddFile("MORVELTI.CFG", testing_support::ConfigText("NOWHERE\\"));
  process.error.clear();
  EXPECT_EQ(Run(), ExitStatus::kNoFirstArea);
  EXPECT_EQ(process.error, "morvelti: AREA1 NOT FOUND, ABORTING\n");
  EXPECT_EQ(process.output, "");
}

// When the BasePath shows why the first area directory is not found, a
// line says so after the scan's own.
TEST_F(RunSequence, AMissingFirstAreaNamesTheCauseTheBasePathShows) {
  const std::string kMore = " (morvelti --check says more)\n";
  struct Case {
    const char* what;
    std::string config;
    std::string error;
  } cases[] = {
      {"a drive without its variable", testing_support::ConfigText("C:\\EZY\\"),
       "morvelti: AREA1 NOT FOUND, ABORTING\n"
       "morvelti: cannot find C:\\EZY\\AREA1: drive C: has no MORVELTI_DRIVE_C variable, so it "
       "does not exist" + kMore},
      {"a byte order mark", "\xEF\xBB\xBF" + testing_support::ConfigText("EZY\\"),
       "morvelti: AREA1 NOT FOUND, ABORTING\n"
       "morvelti: cannot find EZY\\AREA1: MORVELTI.CFG begins with a UTF-8 byte order mark "
       "(bytes EF BB BF), which the run reads as the first bytes of the BasePath" + kMore},
      {"a name DOS refuses", testing_support::ConfigText("EZY\\FI|LES\\"),
       "morvelti: AREA1 NOT FOUND, ABORTING\n"
       "morvelti: cannot find EZY\\FI|LES\\AREA1: a name in the BasePath holds \"|\", which DOS "
       "refuses in a name" + kMore},
      {"no backslash at the end", testing_support::ConfigText("EZY"),
       "morvelti: CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING\n"
       "morvelti: cannot find EZYAREA1: the BasePath \"EZY\" does not end in a backslash, and "
       "nothing adds one" + kMore},
  };
  // The host's own words for a path that names nothing there come first.
  fake.Explain("C:\\EZY\\AREA1",
               "drive C: has no MORVELTI_DRIVE_C variable, so it does not exist");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.AddFile("MORVELTI.CFG", c.config);
    process = host::FakeProcess();
    EXPECT_EQ(Run(), ExitStatus::kNoFirstArea);
    EXPECT_EQ(process.error, c.error);
    EXPECT_EQ(process.output, "");
    EXPECT_TRUE(HeaderFiles().empty());
  }
}

TEST_F(RunSequence, FailureNamesTheLineOfItsStretch) {
  fake.Fail(Call::kWrite, host::kDosWriteFault, "AREA2");
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nDevice fault in line 3200 of module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(HeaderFiles().size(), 3u);
  EXPECT_EQ(fake.OpenTemporaries(), 0u);
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

TEST_F(RunSequence, InteractiveStopShowsTheKeyPromptAfterDiscardingKeys) {
  process.output_is_terminal = process.streams_are_terminals = true;
  fake.Fail(Call::kBegin, host::kDosAccessDenied, "FL00003");
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nPath/File access error in line 1000 of module MORVELTI at address "
            "SSSS:OOOO\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(keyboard.pauses_done, 1);
  EXPECT_EQ(keyboard.discards, 1);
  EXPECT_EQ(keyboard.waits_done, 1);
}

TEST_F(RunSequence, FailingCloseInTheEndingGivesASecondReport) {
  std::string text = testing_support::ConfigText("EZY\\");
  fake.AddFile("MORVELTI.CFG", text.substr(0, text.size() - 4));  // 21 values
  // The first close is of the second reading that finds the line where the
  // file ended, for standard error; the second is the ending's.
  fake.Fail(Call::kClose, host::kDosGeneralFailure, {}, /*skip=*/1);
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nInput past end of file in module MORVELTI at address SSSS:OOOO\r\n"
            "\r\nDevice I/O error in module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(process.error,
            "morvelti: cannot read MORVELTI.CFG: the file ends on line 21, before value 22\n");
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

// A configuration that stops the run without a failing host call gets a
// line that says what the reader found and where, beside the same report.
TEST_F(RunSequence, AConfigurationThatStopsTheRunNamesWhatItFound) {
  const std::string text = testing_support::ConfigText("EZY\\");
  const std::size_t line_5 = text.find("03\r\n");
  struct Case {
    const char* what;
    std::string config;
    const char* report;
    std::string reason;
  } cases[] = {
      {"an empty file", "", "Input past end of file", "the file ends on line 1, before value 1"},
      {"21 values, the last one without its line end", text.substr(0, text.size() - 6),
       "Input past end of file", "the file ends on line 21, before value 22"},
      {"lines ending in LF alone", "EZY\\\nTITLE\n", "Input past end of file",
       "the file ends on line 2, before value 2, as its lines end in LF alone, which the reader "
       "runs together: it needs CR LF (morvelti --check says more)"},
      {"one line ending in LF alone", text.substr(0, line_5) + "03\n" + text.substr(line_5 + 4),
       "Input past end of file",
       "the file ends on line 22, before value 22, as line 5 ends in LF alone, which the reader "
       "runs together with the next: it needs CR LF (morvelti --check says more)"},
      {"a value grown too long over lines ending in LF alone",
       "EZY\\\n" + std::string(20000, 'T') + "\n" + std::string(20000, 'T') + "\n",
       "Illegal function call",
       "value 1, from line 1, holds more than 32767 bytes, as its lines end in LF alone, which "
       "the reader runs together: it needs CR LF (morvelti --check says more)"},
      {"a byte 0x1A on line 5",
       text.substr(0, line_5) + "\x1A" + text.substr(line_5), "Input past end of file",
       "a byte 0x1A on line 5 ends the data before value 5"},
      {"a SystemTitle of 32768 bytes",
       "EZY\\\r\n" + std::string(32768, 'T') + text.substr(text.find("\r\n01")),
       "Illegal function call", "value 2, from line 2, holds more than 32767 bytes"},
      {"a colour code past blanks on a line after lone CRs",
       text.substr(0, line_5) + "\r\r  \"" + std::string(32768, 'c'), "Illegal function call",
       "value 7, from line 7, holds more than 32767 bytes"},
      {"nothing but blanks, more than 22 values can take",
       std::string(kMaxConfigBytes + 1, ' '), "Input past end of file",
       "value 1 is not read within the first " + std::to_string(kMaxConfigBytes) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeDosFiles();
    process = host::FakeProcess();
    fake.AddFile("MORVELTI.CFG", c.config);
    EXPECT_EQ(Run(), ExitStatus::kError);
    EXPECT_EQ(WithoutAddress(process.output),
              "\r\n" + std::string(c.report) + " in module MORVELTI at address SSSS:OOOO\r\n");
    EXPECT_EQ(process.error,
              "morvelti: cannot read MORVELTI.CFG: " + c.reason + "\n");
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

// An install of finished files that fails names the file it failed on, not
// the one under way when the batch went in: at the end of the run, when a
// full batch goes in during a later file's commit, and when the batch goes
// in because no handle is left for the next file.
TEST_F(RunSequence, AFailedInstallNamesTheFileItFailedOn) {
  struct Case {
    const char* what;
    std::function<void()> set_up;
    const char* report;
    const char* error;
  } cases[] = {
      // Each failure carries the line label of the stretch its file was
      // finished in, whichever later step installed it.
      {"a file at the end of the run",
       [this] { fake.Fail(Call::kInstall, host::kDosGeneralFailure, "FL00102"); },
       "\r\nDevice I/O error in line 3200 of module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot install EZY\\AREA2\\FL00102.ASC: DOS error 31\n"},
      {"another file at the end of the run, with another error",
       [this] { fake.Fail(Call::kInstall, host::kDosWriteFault, "FL00202"); },
       "\r\nDevice fault in line 4200 of module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot install EZY\\AREA3\\FL00202.ASC: DOS error 29\n"},
      {"a directory's names made durable at the end of the run",
       [this] { fake.Fail(Call::kDurableNames, host::kDosWriteFault, "AREA2"); },
       "\r\nDevice fault in line 3200 of module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot sync EZY\\AREA2\\: DOS error 29\n"},
      {"a full batch installed at pass 2's last file, FL00200",
       [this] {
         AddArea(1, 100);
         AddArea(2, 100);
         AddArea(3, 100);
         fake.Fail(Call::kInstall, host::kDosGeneralFailure, "FL00150");
       },
       "\r\nDevice I/O error in line 3200 of module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot install EZY\\AREA2\\FL00150.ASC: DOS error 31\n"},
      {"the batch installed when no handle is left",
       [this] {
         fake.Fail(Call::kBegin, host::kDosNoHandles, "FL00003");
         fake.Fail(Call::kInstall, host::kDosGeneralFailure, "FL00001");
       },
       "\r\nDevice I/O error in line 1200 of module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot install EZY\\AREA1\\FL00001.ASC: DOS error 31\n"},
  };
  const FakeDosFiles pristine = fake;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = pristine;
    process = host::FakeProcess();
    c.set_up();
    EXPECT_EQ(Run(), ExitStatus::kError);
    EXPECT_EQ(WithoutAddress(process.output), c.report);
    EXPECT_EQ(process.error, c.error);
    EXPECT_EQ(fake.OpenTemporaries(), 0u);
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

TEST_F(RunSequence, BreakStopsBetweenStepsWithWholeFiles) {
  FakeDosFiles pristine = fake;
  ASSERT_EQ(Run(), ExitStatus::kNormal);
  const int polls_of_a_whole_run = keyboard.polls;
  fake = pristine;
  keyboard = host::FakeKeyboard();
  keyboard.break_polls = {polls_of_a_whole_run / 2};
  process.output_is_terminal = process.streams_are_terminals = true;
  EXPECT_EQ(Run(), ExitStatus::kBreak);
  EXPECT_EQ(process.output, "*Break*\r\nHit any key to return to system\r\n");
  std::vector<std::string> written = HeaderFiles();
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), 9u);
  for (const std::string& name : written)
    EXPECT_EQ(fake.Find(name)->data.size(), fake.Find(written[0])->data.size()) << name;
  EXPECT_EQ(fake.OpenTemporaries(), 0u);
  EXPECT_EQ(keyboard.discards, 2);  // at the break, and before the key wait
}

TEST_F(RunSequence, PauseWaitsForAKeyAndABreakWhilePausedOnlyResumes) {
  keyboard.pause_polls = {20, 40};
  keyboard.waits = {Event::kKey, Event::kBreak};
  EXPECT_EQ(Run(), ExitStatus::kNormal);
  EXPECT_EQ(keyboard.waits_done, 2);
  EXPECT_EQ(HeaderFiles().size(), 9u);
  EXPECT_EQ(process.output, "");
}

TEST_F(RunSequence, RunningOutOfMemoryIsReportedLikeAnyFailure) {
  keyboard.out_of_memory_poll = 40;
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_TRUE(std::regex_match(
      WithoutAddress(process.output),
      std::regex("\r\nOut of string space in (line [0-9]+ of )?module MORVELTI at address "
                 "SSSS:OOOO\r\n")))
      << process.output;
  EXPECT_EQ(fake.OpenTemporaries(), 0u);
}

// A host with few handles: the finished files go in as soon as a file or
// a pass's search finds none left, and every header file is written. (With
// three, pass 1's three files hold them all when pass 2 searches.)
TEST_F(RunSequence, FewHandlesStillWriteEveryHeaderFile) {
  const FakeDosFiles pristine = fake;
  for (std::size_t handles : {1, 2, 3, 4}) {
    SCOPED_TRACE(std::to_string(handles) + " handles");
    fake = pristine;
    process = host::FakeProcess();
    fake.SetHandles(handles);
    EXPECT_EQ(Run(), ExitStatus::kNormal);
    EXPECT_EQ(process.error, "");
    EXPECT_EQ(HeaderFiles().size(), 9u);
    EXPECT_EQ(fake.OpenTemporaries(), 0u);
  }
}

// The files a stop puts in place whose install fails give the second
// report with the line label of the file it failed on.
TEST_F(RunSequence, AStopsFailedInstallReportsWithItsFilesLabel) {
  fake.Fail(Call::kBegin, host::kDosAccessDenied, "FL00201");
  fake.Fail(Call::kInstall, host::kDosGeneralFailure, "FL00102");
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nPath/File access error in line 4100 of module MORVELTI at address SSSS:OOOO\r\n"
            "\r\nDevice I/O error in line 3200 of module MORVELTI at address SSSS:OOOO\r\n");
}

TEST_F(RunSequence, RedirectedOutputGetsTheReportAndNoPrompt) {
  keyboard.break_polls = {5};
  EXPECT_EQ(Run(), ExitStatus::kBreak);
  EXPECT_EQ(process.output, "*Break*");
  EXPECT_EQ(keyboard.waits_done, 0);
}

// One run at a time per area directory: the locks of the ones to be
// written in come in their order before anything is written, a run that
// finds one held waits, taking breaks, then runs in full.
TEST_F(RunSequence, WaitsForTheLocksOfTheAreasThenRunsInFull) {
  fake.HoldLockElsewhere(3);
  EXPECT_EQ(Run(), ExitStatus::kNormal);
  EXPECT_EQ(keyboard.pauses_done, 3);
  ASSERT_GE(fake.Log().size(), 3u);
  EXPECT_EQ(std::vector<std::string>(fake.Log().begin(), fake.Log().begin() + 3),
            (std::vector<std::string>{"lock EZY\\AREA1", "lock EZY\\AREA2",
                                      "lock EZY\\AREA3"}));
  EXPECT_EQ(HeaderFiles().size(), 9u);
}

// A lock that cannot be had stops the run before anything is written, with
// the report and a line that says where and why.
TEST_F(RunSequence, ALockThatCannotBeHadStopsTheRunBeforeAnythingIsWritten) {
  fake.Fail(Call::kLock, host::kDosAccessDenied, "AREA2");
  EXPECT_EQ(Run(), ExitStatus::kError);
  EXPECT_EQ(testing_support::WithoutAddress(process.output),
            "\r\nPath/File access error in line 1000 of module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(process.error, "morvelti: cannot lock EZY\\AREA2: DOS error 5\n");
  EXPECT_TRUE(HeaderFiles().empty());
  EXPECT_TRUE(fake.Log().empty());
}

// A run that waits says so at once, below the banner and on standard
// error, naming the directory and its holder, once however long it waits.
TEST_F(RunSequence, AWaitingRunSaysForWhatAndWhomItWaits) {
  fake.HoldLockElsewhere(3, 1, 4242);
  RunHost run_host{fake, process, console, keyboard, nullptr};
  run_host.board_wait.keep_waiting = &KeepWaiting;
  EXPECT_EQ(RunMorvelti(run_host), ExitStatus::kNormal);
  EXPECT_EQ(console.Screen().RowText(13).substr(0, 38), "AREA2 LOCKED BY PROCESS 4242, WAITING ");
  EXPECT_EQ(process.error, "morvelti: waiting for the lock of EZY\\AREA2, held by process 4242\n");
  EXPECT_EQ(HeaderFiles().size(), 9u);
}

// A bounded wait whose time is up, at once with no time at all, ends the
// run with nothing written, the report of a locked file and a status of
// its own; the line that says why comes last, with no line of a wait.
TEST_F(RunSequence, AWaitWhoseTimeIsUpEndsTheRunWithNothingWritten) {
  fake.HoldLockElsewhere(1);
  RunHost run_host{fake, process, console, keyboard, nullptr};
  run_host.board_wait.keep_waiting = &KeepWaiting;
  run_host.board_wait.limit_seconds = 0;
  EXPECT_EQ(RunMorvelti(run_host), ExitStatus::kBoardLocked);
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nPermission denied in line 1000 of module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(process.error, "morvelti: cannot lock EZY\\AREA1: held by another run\n");
  EXPECT_TRUE(HeaderFiles().empty());
  EXPECT_TRUE(fake.Log().empty());
}

TEST_F(RunSequence, ABreakWhileWaitingForTheLockEndsTheRunWithNothingWritten) {
  fake.HoldLockElsewhere(1000);
  keyboard.break_polls = {200};  // some 30 polls read the configuration
  EXPECT_EQ(Run(), ExitStatus::kBreak);
  EXPECT_EQ(process.output, "*Break*");
  EXPECT_GT(keyboard.pauses_done, 100);
  EXPECT_TRUE(HeaderFiles().empty());
  EXPECT_TRUE(fake.Log().empty());
}

// Standard output that notes, at its first bytes, which header files are in
// place and whether a temporary file is left.
class NotingProcess final : public host::Process {
 public:
  explicit NotingProcess(const FakeDosFiles& files) : files_(files) {}
  void WriteStandardOutput(std::string_view bytes) override {
    if (output.empty()) {
      temporaries_at_report = files_.OpenTemporaries();
      for (const std::string& name : files_.Names())
        if (name.find("\\FL0") != std::string::npos) in_place_at_report++;
    }
    output += bytes;
  }
  void WriteStandardError(std::string_view) override {}
  std::optional<std::string> EnvironmentVariable(const std::string&) override {
    return std::nullopt;
  }
  bool StandardOutputIsTerminal() override { return false; }
  bool StandardStreamsAreTerminals() override { return false; }

  std::string output;
  int in_place_at_report = 0;
  std::size_t temporaries_at_report = 0;

 private:
  const FakeDosFiles& files_;
};

// Whatever stops a run, every header file finished before the stop is in
// place, whole, before the report or "*Break*" says the run has ended; the
// one being written is not.
TEST_F(RunSequence, AStopPutsTheFilesFinishedBeforeItInPlaceBeforeItsReport) {
  FakeDosFiles pristine = fake;
  ASSERT_EQ(Run(), ExitStatus::kNormal);
  const int polls_of_a_whole_run = keyboard.polls;
  for (int stop = 0; stop < 3; ++stop) {
    fake = pristine;
    keyboard = host::FakeKeyboard();
    if (stop == 0) keyboard.break_polls = {polls_of_a_whole_run * 2 / 3};
    if (stop == 1) fake.Fail(Call::kWrite, host::kDosWriteFault, "FL00202");
    if (stop == 2) keyboard.out_of_memory_poll = polls_of_a_whole_run * 2 / 3;
    NotingProcess noting(fake);
    RunHost run_host{fake, noting, console, keyboard, nullptr};
    EXPECT_NE(RunMorvelti(run_host), ExitStatus::kNormal) << stop;
    EXPECT_FALSE(noting.output.empty()) << stop;
    EXPECT_EQ(noting.temporaries_at_report, 0u) << stop;
    // Files begun and finished: every one of them but a failed one.
    int created = 0;
    for (const std::string& entry : fake.Log())
      if (entry.rfind("begin ", 0) == 0) ++created;
    EXPECT_GT(noting.in_place_at_report, 0) << stop;
    EXPECT_EQ(noting.in_place_at_report, stop == 1 ? created - 1 : created) << stop;
    EXPECT_EQ(static_cast<int>(HeaderFiles().size()), noting.in_place_at_report) << stop;
    if (stop == 1) {
      EXPECT_FALSE(fake.Find("EZY\\AREA3\\FL00202.ASC"));
    }
  }
}

// A keyboard whose one pause comes with a stop request that stays, as
// SIGTERM's does: every poll and every wait finds a break.
class StopWhilePausedKeyboard final : public host::Keyboard {
 public:
  bool TakeBreakRequest() override { return stopped; }
  bool TakePauseRequest() override {
    if (++polls != 30) return false;
    stopped = true;  // comes while the run waits in the pause
    return true;
  }
  Event WaitForKeyOrBreak() override {
    ++waits;
    return stopped ? Event::kBreak : Event::kKey;
  }
  void DiscardKeys() override {}
  void Pause(std::chrono::milliseconds) override {}

  int polls = 0;
  int waits = 0;
  bool stopped = false;
};

TEST_F(RunSequence, StopThatStaysIsNotSwallowedByAPause) {
  StopWhilePausedKeyboard stopping;
  process.output_is_terminal = process.streams_are_terminals = true;
  RunHost run_host{fake, process, console, stopping, nullptr};
  EXPECT_EQ(RunMorvelti(run_host), ExitStatus::kBreak);
  EXPECT_EQ(process.output, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(stopping.waits, 2);  // the pause's, and the key prompt's, which ends at once
  EXPECT_LT(HeaderFiles().size(), 9u);
}

// Gives the terminal back; notes how much standard error held by then.
class RecordingTerminal final : public host::TerminalControl {
 public:
  explicit RecordingTerminal(const host::FakeProcess& process) : process_(process) {}
  void BeginOutputAt(int, int, int) override {}
  void Restore() override {
    if (!error_output_at_restore) error_output_at_restore = process_.error;
  }
  std::optional<std::string> error_output_at_restore;

 private:
  const host::FakeProcess& process_;
};

TEST_F(RunSequence, AreaThatCannotBeSearchedEndsWithStatusFourAndItsLine) {
  // The pass searches its directory once.
  fake.Fail(Call::kCount, host::kDosAccessDenied, "AREA2");
  RecordingTerminal terminal(process);
  RunHost run_host{fake, process, console, keyboard, &terminal};
  EXPECT_EQ(RunMorvelti(run_host), ExitStatus::kLookupFailed);
  // The run went on: pass 2 counted nothing, pass 3 wrote its files.
  EXPECT_EQ(HeaderFiles().size(), 7u);
  EXPECT_EQ(process.output, "");
  EXPECT_EQ(process.error, "morvelti: cannot search EZY\\AREA2\\: DOS error 5\n");
  EXPECT_EQ(terminal.error_output_at_restore, "") << "the line came before the terminal was back";
}

TEST_F(RunSequence, LookupFailureIsToldWhateverTheEnding) {
  fake.Fail(Call::kCount, host::kDosGeneralFailure, "AREA1");
  fake.Fail(Call::kWrite, host::kDosWriteFault, "AREA2");
  EXPECT_EQ(Run(), ExitStatus::kError);  // the report's status stays
  EXPECT_EQ(WithoutAddress(process.output),
            "\r\nDevice fault in line 3200 of module MORVELTI at address SSSS:OOOO\r\n");
  EXPECT_EQ(process.error,
            "morvelti: cannot search EZY\\AREA1\\: DOS error 31\n"
            "morvelti: cannot write EZY\\AREA2\\FL00101.ASC: DOS error 29\n");
}

// Where the host keeps a count of the requests that may have come, the
// break poll asks the keyboard only when the count has moved since a poll
// that found nothing; the first poll always asks, and a poll that ended the
// run leaves the next one asking, so that a request that stays is found by
// every poll.
TEST(CountedBreakPoll, AsksTheKeyboardOnlyWhenTheCountMoved) {
  host::FakeKeyboard keyboard;
  console::Console console;
  volatile int count = 0;
  host::RequestWatch watch;
  watch.count = &count;
  CountedBreakPoll counted(keyboard, console, watch);
  // As the run calls it.
  auto poll = [&counted] { CountedBreakPoll::Poll(&counted); };
  poll();
  poll();
  EXPECT_EQ(keyboard.polls, 1);
  count = count + 1;
  poll();
  poll();
  EXPECT_EQ(keyboard.polls, 2);
  count = count + 1;
  keyboard.break_polls = {3, 4};
  for (int poll_number = 3; poll_number <= 4; ++poll_number) {
    std::optional<Stop> stop = StopOf([&] { poll(); });
    ASSERT_TRUE(stop) << "poll " << poll_number;
    EXPECT_EQ(stop->kind, Stop::Kind::kBreak);
    EXPECT_EQ(keyboard.polls, poll_number);
  }
  poll();  // nothing left to find: the count stands where this poll found it
  poll();
  EXPECT_EQ(keyboard.polls, 5);
}

// Where the keyboard also looks for keys at a pace, a poll asks it again
// once its next look is due, however still the count stands, and so does a
// console step that looks at the quiet count before it polls.
TEST(CountedBreakPoll, AsksTheKeyboardAgainWhenItsNextLookIsDue) {
  host::FakeKeyboard keyboard;
  console::Console console;
  volatile int count = 0;
  bool look_ahead = true;  // what the keyboard tells of its next look
  host::RequestWatch watch;
  watch.count = &count;
  watch.look_ahead = [](const void* ahead) { return *static_cast<const bool*>(ahead); };
  watch.keyboard = &look_ahead;
  CountedBreakPoll counted(keyboard, console, watch);
  auto poll = [&counted] { CountedBreakPoll::Poll(&counted); };
  poll();
  poll();
  EXPECT_EQ(keyboard.polls, 1);
  count = count + 1;  // a signal before the look is due
  poll();
  poll();
  EXPECT_EQ(keyboard.polls, 2);

  look_ahead = false;
  EXPECT_FALSE(counted.quiet().Quiet());
  poll();
  poll();  // still due while the keyboard has not looked
  EXPECT_EQ(keyboard.polls, 4);
  look_ahead = true;
  poll();
  EXPECT_EQ(keyboard.polls, 4);

  console.SetQuietCount(&counted.quiet());
  console.SetBeforeStep(poll);
  console.MoveCursor(3, 3);
  EXPECT_EQ(keyboard.polls, 4);
  look_ahead = false;
  console.MoveCursor(4, 4);
  EXPECT_EQ(keyboard.polls, 5);
}

}  // namespace
}  // namespace morvelti
