// HOSTTEST.COM: the DOS host layer's own tests, run inside DOS (make
// test-dos runs it in DOSBox with its output redirected to a file). It
// ends with the line "N passed, N failed" and exit status N failed.
#include <cstdint>
#include <string>

#include "host/dos/error_table.h"
#include "host/dos/far_texts.h"
#include "host/dos/files.h"
#include "host/dos/handlers.h"
#include "host/dos/interrupts.h"
#include "host/dos/keyboard.h"
#include "host/dos/process.h"
#include "host/dos/runtime.h"
#include "host/dos/screen.h"
#include "host/dos_error.h"

namespace {

using namespace morvelti;
using dos::NativeDosFiles;
namespace calls = dos::calls;

// Check raises these two, and main turns them into the closing line and the exit status, so a test
// reports solely through Check. A skipped part raises neither.
int passed = 0;
int failed = 0;

// The text goes straight to handle 1 with the CR LF that DOS text files use, in one write whose
// length has to fit 16 bits.
void Say(const std::string& text) {
  std::string line = text + "\r\n";
  dos::WriteHandle(1, line.data(), static_cast<std::uint16_t>(line.size()));
}

// A failed check is printed and the run goes on, so one fault does not hide the results after it.
// A passed check prints nothing.
void Check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    Say(std::string("FAIL: ") + what);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  host::FileHandle handle = -1;
  if (calls::Create(path, 0, &handle) != host::kDosOk) return;
  std::uint16_t written = 0;
  calls::Write(handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()), &written);
  calls::Close(handle);
}

// The whole contents of a file, or "(missing)".
std::string Contents(const std::string& path) {
  NativeDosFiles files("ASC");
  host::FileHandle handle = -1;
  if (files.OpenRead(path, false, &handle) != host::kDosOk) return "(missing)";
  std::string text;
  char buffer[64];
  std::size_t got = 0;
  while (files.Read(handle, buffer, sizeof buffer, &got) == host::kDosOk && got > 0) text.append(buffer, got);
  files.Close(handle);
  return text;
}

bool Exists(const std::string& path) {
  std::uint16_t attributes = 0;
  return calls::GetAttributes(path, &attributes) == host::kDosOk;
}

void TestReadWriteAndOpenErrors() {
  NativeDosFiles files("ASC");
  host::FileHandle handle = -1;
  Check(calls::CreateNew("T1.TXT", 0, &handle) == host::kDosOk, "create-new makes a file");
  std::uint16_t written = 0;
  Check(calls::Write(handle, "hello", 5, &written) == host::kDosOk && written == 5, "write takes 5 bytes");
  Check(calls::Close(handle) == host::kDosOk, "close");
  Check(calls::CreateNew("T1.TXT", 0, &handle) == host::kDosAccessDenied,
        "create-new on an existing file is refused");
  Check(Contents("T1.TXT") == "hello", "read gives the bytes back");
  Check(calls::Create("T1.TXT", 0, &handle) == host::kDosOk && calls::Close(handle) == host::kDosOk,
        "create replaces a file");
  Check(Contents("T1.TXT").empty(), "create leaves the file empty");
  Check(files.OpenRead("NOSUCH.TXT", false, &handle) == host::kDosFileNotFound, "missing file gives 2");
  Check(files.OpenRead("NODIR\\X.TXT", false, &handle) == host::kDosPathNotFound,
        "missing directory gives 3");
  Check(files.OpenRead("Q:\\X.TXT", false, &handle) == host::kDosPathNotFound,
        "a drive that does not exist gives 3, as on the other hosts");
  calls::Delete("T1.TXT");
}

void TestAttributes() {
  NativeDosFiles files("ASC");
  calls::MakeDirectory("ATTR");
  WriteFile("ATTR\\PLAIN.TXT", "x");
  std::uint8_t attributes = 0xFF;
  Check(files.GetAttributes("ATTR", &attributes) == host::kDosOk && (attributes & 0x1F) == 0x10,
        "a directory has the directory attribute alone");
  Check(files.GetAttributes("ATTR\\PLAIN.TXT", &attributes) == host::kDosOk && (attributes & 0x1F) == 0,
        "an ordinary file has none of the low five bits");
  Check(files.GetAttributes("ATTR\\NONE", &attributes) == host::kDosFileNotFound,
        "attributes of a missing name give 2");
  Check(files.GetAttributes("NODIR\\NONE", &attributes) == host::kDosPathNotFound,
        "attributes below a missing directory give 3");
  Check(files.GetAttributes("ATTR\\NODIR\\NONE", &attributes) == host::kDosPathNotFound,
        "attributes two levels below a missing directory give 3");
  calls::Delete("ATTR\\PLAIN.TXT");
  calls::RemoveDirectory("ATTR");
}

std::size_t Count(NativeDosFiles& files, const char* pattern, std::uint8_t attribute) {
  host::DosError error;
  return files.CountMatches(pattern, attribute, &error);
}

void TestCounts() {
  NativeDosFiles files("ASC");
  calls::MakeDirectory("CNT");
  for (const char* name : {"FLT.BBS", "FLT1.BBS", "FLTABCDE.BBS", "flt2.bbs", "FLT3.BB", "XFLT4.BBS"})
    WriteFile(std::string("CNT\\") + name, "");
  calls::MakeDirectory("CNT\\FLT7.BBS");
  Check(Count(files, "CNT\\FLT*.BBS", 0) == 4, "ordinary matches of FLT*.BBS count 4");
  Check(Count(files, "CNT\\FLT*.BBS", 0x10) == 5, "with 0x10 the directory counts too");
  Check(Count(files, "CNT\\*.*", 0x10) == 9, "*.* with 0x10 finds . and .. as well");
  Check(Count(files, "NODIR\\FLT*.BBS", 0) == 0, "a missing directory counts 0");
  host::DosError missing_error;
  files.CountMatches("NODIR\\FLT*.BBS", 0, &missing_error);
  Check(missing_error == host::kDosPathNotFound, "a missing directory is told as 3");
  host::DosError no_match_error{0xFFFF};
  files.CountMatches("CNT\\NONE*.XYZ", 0, &no_match_error);
  Check(no_match_error == host::kDosOk, "a search without a match is no failure, and tells 0");
  Check(Count(files, "CNT\\", 0) == 0, "a pattern without a name counts 0");

  // A search under way is not disturbed by a count in between: FLT?.BB*
  // finds FLT.BBS, FLT1.BBS, FLT2.BBS and FLT3.BB.
  dos::DirectorySearch outer;
  int found = 0;
  for (bool more = outer.First("CNT\\FLT?.BB*", 0); more; more = outer.Next()) {
    ++found;
    Count(files, "CNT\\*.*", 0x10);
  }
  Check(found == 4, "an outer search goes on after a count");

  calls::SetAttributes("CNT\\FLT1.BBS", 0x02);
  std::uint8_t attributes = 0;
  if (files.GetAttributes("CNT\\FLT1.BBS", &attributes) == host::kDosOk && (attributes & 0x02)) {
    Check(Count(files, "CNT\\FLT*.BBS", 0) == 3, "a hidden file is not counted with 0");
    Check(Count(files, "CNT\\FLT*.BBS", 0x02) == 4, "a hidden file counts with 0x02");
    calls::SetAttributes("CNT\\FLT1.BBS", 0);
  } else {
    Say("SKIP: this drive keeps no hidden attribute");
  }
  for (const char* name : {"FLT.BBS", "FLT1.BBS", "FLTABCDE.BBS", "FLT2.BBS", "FLT3.BB", "XFLT4.BBS"})
    calls::Delete(std::string("CNT\\") + name);
  calls::RemoveDirectory("CNT\\FLT7.BBS");
  calls::RemoveDirectory("CNT");
}

// Raises INT 24h as DOS does when a device fails, with the device error in DI, and returns the
// handler's answer from AL, where 3 means that the call is to fail. The handler also keeps the
// device error for the next ErrorOfCall.
std::uint8_t RaiseCriticalError(std::uint16_t device_error) {
  std::uint16_t ax = 0;
  std::uint16_t di = device_error;
  asm volatile("int $0x24" : "+a"(ax), "+D"(di) : : "memory", "cc");
  return static_cast<std::uint8_t>(ax);
}

void TestCriticalErrors() {
  Check(RaiseCriticalError(2) == 3, "INT 24h answers fail");
  Check(dos::ErrorOfCall(83) == host::kDosNotReady, "drive not ready is 21");
  Check(dos::ErrorOfCall(83) == host::kDosGeneralFailure,
        "a fail with no device error left is a general failure");
  // Each device error INT 24h can see, as DOS reports the failed call (83)
  // and as FreeDOS does (5): the device's error counts, whatever AX says.
  for (std::uint16_t device = 0; device <= 12; ++device) {
    for (std::uint16_t ax : {std::uint16_t{83}, std::uint16_t{5}}) {
      RaiseCriticalError(device);
      Check(dos::ErrorOfCall(ax).number() == 19 + device,
            ("device error " + std::to_string(device) + " with AX " + std::to_string(ax) +
             " is DOS error " + std::to_string(19 + device)).c_str());
    }
  }
  Check(dos::ErrorOfCall(5) == host::kDosAccessDenied, "other numbers pass unchanged");
  Check(dos::ErrorOfCall(18) == host::kDosFileNotFound, "no more files is file not found");
  RaiseCriticalError(2);
  host::FileHandle handle = -1;
  Check(NativeDosFiles("ASC").OpenRead("NOSUCH.TXT", false, &handle) == host::kDosFileNotFound,
        "a critical error an earlier call left does not count for the next call");
}

void TestReplacement() {
  NativeDosFiles files("ASC");
  calls::MakeDirectory("RP");
  // Each file written and installed on its own, as MORVELTI.COM does, the
  // journal kept across them until an install with durable names.
  auto replace = [&files](const std::string& path, const std::string& bytes, bool last = true) {
    host::Replacement replacement;
    if (host::DosError error = files.BeginReplace(path, &replacement)) return error;
    std::size_t written = 0;
    if (host::DosError error =
            files.Write(replacement, host::Bytes{bytes.data(), nullptr, 0, bytes.size()}, &written))
      return error;
    host::InstallFailure failure;
    return files.Install({&replacement, 1}, last, &failure);
  };
  WriteFile("RP\\FL00002.ASC", "a longer old file");
  Check(replace("RP\\FL00001.ASC", "abc", false) == host::kDosOk &&
            Contents("RP\\FL00001.ASC") == "abc",
        "a new file is written whole");
  Check(replace("RP\\FL00002.ASC", "ab") == host::kDosOk && Contents("RP\\FL00002.ASC") == "ab",
        "an old, longer file is written over and cut to its new size");
  Check(!Exists("RP\\MORVELTI.$$$") && Count(files, "RP\\*.*", 0) == 2,
        "the journal is gone after the install with durable names, nothing else is left");
  calls::MakeDirectory("RP\\FL00003.ASC");
  Check(replace("RP\\FL00003.ASC", "x") == host::kDosAccessDenied,
        "a directory in the place of the file gives 5, first in its directory");
  Check(replace("RP\\FL00001.ASC", "abc", false) == host::kDosOk &&
            replace("RP\\FL00003.ASC", "x") == host::kDosAccessDenied,
        "and after another file");
  calls::RemoveDirectory("RP\\FL00003.ASC");
  Check(replace("NODIR\\FL00001.ASC", "x") == host::kDosPathNotFound,
        "a missing directory gives 3");

  for (bool first : {true, false}) {
    if (!first) Check(replace("RP\\FL00002.ASC", "ab", false) == host::kDosOk, "one file first");
    host::Replacement abandoned;
    Check(files.BeginReplace("RP\\FL00001.ASC", &abandoned) == host::kDosOk, "begin a replacement");
    files.Abandon(abandoned);
    host::Replacement created;
    Check(files.BeginReplace("RP\\FL00009.ASC", &created) == host::kDosOk, "begin a new file");
    files.Abandon(created);
    host::InstallFailure failure;
    files.Install({}, true, &failure);
    Check(Contents("RP\\FL00001.ASC") == "abc" && !Exists("RP\\FL00009.ASC") &&
              Count(files, "RP\\*.*", 0) == 2,
          "abandoned files are as they were, a new one is not made, and nothing is left");
  }

  calls::SetAttributes("RP\\FL00001.ASC", 0x01);
  std::uint16_t attributes = 0;
  if (calls::GetAttributes("RP\\FL00001.ASC", &attributes) == host::kDosOk && (attributes & 0x01)) {
    for (bool first : {true, false}) {
      if (!first) Check(replace("RP\\FL00002.ASC", "ab", false) == host::kDosOk, "one file first");
      Check(replace("RP\\FL00001.ASC", "new") == host::kDosAccessDenied &&
                Contents("RP\\FL00001.ASC") == "abc",
            "a read-only file gives 5 and stays as it was");
      host::InstallFailure failure;
      files.Install({}, true, &failure);
    }
    calls::SetAttributes("RP\\FL00001.ASC", 0);
  } else {
    Say("SKIP: this drive keeps no read-only attribute");
  }

  // What a run that ended in the middle leaves, put right by the lock: the
  // file its journal names is written whole from the journal's bytes.
  struct Leftover {
    std::string journal;
    const char* file;      // the file that must change, or nullptr
    const char* contents;  // what it holds after the lock
    const char* what;
  };
  const Leftover leftovers[] = {
      {std::string("FL00005.ASC\0\0new", 16), "RP\\FL00005.ASC", "new",
       "a half-written file is written whole"},
      {std::string("FL00007.ASC\0\0whole", 18), "RP\\FL00007.ASC", "whole",
       "a file not yet made is made whole"},
      {std::string(13, '\0') + "new", nullptr, "", "a journal that names no file changes nothing"},
      {std::string("..\\X.ASC\0\0\0\0\0bad", 16), nullptr, "",
       "a journal naming another path is not followed"},
      {std::string("FL00005.TXT\0\0bad", 16), nullptr, "",
       "a journal naming a file of another kind is not followed"},
      {"FL0000", nullptr, "", "a journal without its whole slot changes nothing"},
  };
  for (const Leftover& leftover : leftovers) {
    WriteFile("RP\\FL00005.ASC", "ne");
    WriteFile("RP\\MORVELTI.$$$", leftover.journal);
    const std::string areas[] = {"RP"};
    host::BoardLock lock;
    Check(files.Lock(areas, &lock) == host::kDosOk && lock.taken, "the lock is taken");
    const std::string file = leftover.file != nullptr ? leftover.file : "";
    Check(!Exists("RP\\MORVELTI.$$$") &&
              Contents("RP\\FL00005.ASC") == (file == "RP\\FL00005.ASC" ? leftover.contents : "ne") &&
              Contents("RP\\FL00007.ASC") == (file == "RP\\FL00007.ASC" ? leftover.contents : "(missing)") &&
              !Exists("X.ASC") && !Exists("RP\\FL00005.TXT"),
          leftover.what);
    calls::Delete("RP\\FL00007.ASC");
  }
  for (const char* name : {"FL00001.ASC", "FL00002.ASC", "FL00005.ASC"})
    calls::Delete(std::string("RP\\") + name);
  calls::RemoveDirectory("RP");
}

// Changes the directory for the whole program, so later relative names depend on it. The raw AX is
// returned, without the mapping of ErrorOfCall.
int ChangeDirectory(const std::string& path) {
  dos::Registers r;
  r.ax = 0x3B00;
  r.dx = dos::Offset(path.c_str());
  dos::CallDos(r);
  return r.carry ? r.ax : 0;
}

// A path completed with the drive and its current directory, as DOS
// measures it for the 129-byte limit.
void TestCompletePath() {
  dos::Registers drive;
  drive.ax = 0x1900;
  dos::CallDos(drive);
  const std::string letter(1, static_cast<char>('A' + (drive.ax & 0xFF)));
  calls::MakeDirectory("CP");
  calls::MakeDirectory("CP\\DEEP");
  if (ChangeDirectory("\\CP\\DEEP") != 0) {
    Check(false, "change to \\CP\\DEEP");
    return;
  }
  NativeDosFiles files("ASC");
  struct Case {
    std::string path;
    std::string completed;
  };
  const Case cases[] = {
      {"EZY\\AREA1\\FL00001.ASC", letter + ":\\CP\\DEEP\\EZY\\AREA1\\FL00001.ASC"},
      {"\\EZY\\FL00001.ASC", letter + ":\\EZY\\FL00001.ASC"},
      {letter + ":X.ASC", letter + ":\\CP\\DEEP\\X.ASC"},
      {letter + ":\\X.ASC", letter + ":\\X.ASC"},
      {"..\\X.ASC", letter + ":\\CP\\DEEP\\..\\X.ASC"},
  };
  for (const Case& c : cases) {
    std::string completed;
    Check(files.CompletePath(c.path, &completed) == host::kDosOk && completed == c.completed,
          ("completes " + c.path + " as " + c.completed + ", not " + completed).c_str());
  }
  std::string completed;
  Check(files.CompletePath("Q:X.ASC", &completed) != host::kDosOk,
        "a drive that does not exist cannot be completed");
  ChangeDirectory("\\");
  NativeDosFiles at_root("ASC");
  Check(at_root.CompletePath("X.ASC", &completed) == host::kDosOk && completed == letter + ":\\X.ASC",
        "at the root, a name follows the drive's backslash");
  calls::RemoveDirectory("CP\\DEEP");
  calls::RemoveDirectory("CP");
}

// INT 16h function 05h puts a key in the BIOS buffer, scan code in the high byte and character in
// the low one: 0x1E61 is the A key with 'a'. AL comes back as 0 if there was room.
bool PushKey(std::uint16_t key) {
  dos::Registers r;
  r.ax = 0x0500;
  r.cx = key;
  dos::CallKeyboardBios(r);
  return (r.ax & 0xFF) == 0;
}

void TestKeys() {
  dos::BiosKeyboard keyboard;
  keyboard.DiscardKeys();
  Check(PushKey(0x1E61) && PushKey(0x3062) && PushKey(0x2E63), "three keys in the buffer");
  Check(dos::KeyWaiting(), "a key waits");
  keyboard.DiscardKeys();
  Check(!dos::KeyWaiting(), "discarding empties the buffer");
  PushKey(0x1C0D);
  Check(keyboard.WaitForKeyOrBreak() == host::Keyboard::Event::kKey && !dos::KeyWaiting(),
        "the prompt takes one key");

  asm volatile("int $0x1B" : : : "memory");
  Check(keyboard.TakeBreakRequest(), "INT 1Bh requests a break");
  Check(!keyboard.TakeBreakRequest(), "a break request is taken once");
  // Ctrl+Break as the BIOS gives it: its own break flag (0040:0071, bit 7)
  // set, INT 1Bh, and a zero word in the buffer.
  asm volatile("movw %w0, %%fs\n\torb $0x80, %%fs:0x71" : : "r"(std::uint16_t{0x40}) : "memory", "cc");
  asm volatile("int $0x1B" : : : "memory");
  PushKey(0x0000);
  PushKey(0x1E61);
  Check(keyboard.WaitForKeyOrBreak() == host::Keyboard::Event::kBreak,
        "a break ends the wait before a typed key");
  Check(!dos::KeyWaiting() && (dos::PeekByte(0x40, 0x71) & 0x80) == 0,
        "and leaves neither the BIOS's break flag nor a key for DOS to echo");
  Check(!keyboard.TakePauseRequest(), "no pause is requested without a pause key");

  asm volatile("int $0x23" : : : "memory");
  Check(true, "INT 23h (Ctrl+C) returns to the program");

  std::uint32_t start = dos::BiosTicks();
  keyboard.Pause(std::chrono::milliseconds(200));
  std::uint32_t ticks = dos::BiosTicks() - start;
  Check(ticks >= 3 && ticks < 40, "a pause of 200 ms waits about four ticks");
}

// Stores the BIOS tick count at 0040:006C as two words. Interrupts are off in between, so the
// timer cannot advance a half-written count; popfw then brings back the interrupt flag as it was.
void SetBiosTicks(std::uint32_t ticks) {
  auto low = static_cast<std::uint16_t>(ticks);
  auto high = static_cast<std::uint16_t>(ticks >> 16);
  asm volatile(
      "pushfw\n\tcli\n\tpushw %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\t"
      "movw %w0, %%es:0x6C\n\tmovw %w1, %%es:0x6E\n\tpopw %%es\n\tpopfw"
      :
      : "r"(low), "r"(high)
      : "ax", "memory");
}

// The clock across midnight: the BIOS count goes back to 0, the clock not.
// DOSBox's BIOS counts on past a count set near midnight; SeaBIOS wraps.
void TestClockAtMidnight() {
  std::uint32_t saved = dos::BiosTicks();
  // Three ticks before the count's end of day, so a BIOS that wraps does so within the wait below.
  // The clock is first read after this, which keeps the jump itself out of the measured time.
  SetBiosTicks(dos::kTicksPerDay - 3);
  auto before = std::chrono::steady_clock::now();
  std::uint32_t start = dos::BiosTicks();
  std::uint32_t now = start;
  while (now >= start && now < start + 18) now = dos::BiosTicks();  // a second at most
  auto after = std::chrono::steady_clock::now();
  // Puts the count back with up to a second added for the wait. It comes after the second clock
  // reading, so this jump is not measured either.
  SetBiosTicks(saved + 18);
  if (now >= start) {
    Say("SKIP: this BIOS does not go back to 0 at midnight");
    return;
  }
  // No 64-bit division in this program: durations are only compared.
  Check(after > before && after - before < std::chrono::seconds(1),
        "the clock goes on across midnight, by the ticks that passed");
}

void TestStandardStreams() {
  // This check and the next hold only with the output redirected, as make test-dos does; run by
  // hand on the console they fail.
  Check(!dos::HandleIsConsole(1), "standard output redirected to a file is not the console");
  dos::DosProcess process;
  Check(!process.StandardStreamsAreTerminals(), "so no person is taken to be at the console");
  // RUN.BAT of make test-dos runs in DOSBox's shell, which sets COMSPEC.
  std::optional<std::string> comspec = process.EnvironmentVariable("COMSPEC");
  Check(comspec.has_value() && comspec->find("COMMAND.COM") != std::string::npos,
        "COMSPEC is read from the environment");
  // COMSPE is the beginning of COMSPEC, so a lookup that compared the name without the '=' after
  // it would wrongly find it.
  Check(!process.EnvironmentVariable("COMSPE").has_value() &&
            !process.EnvironmentVariable("MORVELTI_NOT_SET").has_value(),
        "a variable that is not set, or only begins a name, is not found");
}

void TestScreen() {
  dos::TextScreen screen;
  // The cursor is asked for before Open, so that its shape can be compared at the end. INT 10h
  // function 03h gives the shape in CX.
  dos::Registers before;
  before.ax = 0x0300;
  dos::CallVideoBios(before);
  screen.Open();
  dos::Registers hidden;
  hidden.ax = 0x0300;
  dos::CallVideoBios(hidden);
  // Bit 5 of CH, 0x2000 in CX, is the bit that turns the cursor off.
  Check((hidden.cx & 0x2000) != 0, "the cursor is hidden while the screen is open");

  // Static, like the 4000 bytes of words below, to keep such large objects off the stack.
  static host::ScreenImage image;
  image.At(1, 1) = {'A', 10};
  image.At(25, 80) = {static_cast<char>(0xC9), 14};
  image.cursor_row = 13;
  image.cursor_column = 1;
  screen.Show(image);
  static std::uint16_t words[2000];
  dos::TextScreen::ReadVideoMemory(words);
  // Each word of text memory has the colour in its high byte and the character in its low one:
  // colour 10 and 'A' (0x41) give 0x0A41. Row 25, column 80 is word 24 * 80 + 79 = 1999.
  Check(words[0] == 0x0A41, "row 1, column 1 holds the byte and its colour");
  Check(words[1999] == 0x0EC9, "row 25, column 80 holds the byte and its colour");
  Check(words[1] == 0x0720, "a blank cell is a blank in light grey");

  screen.Restore();
  dos::Registers after;
  after.ax = 0x0300;
  dos::CallVideoBios(after);
  Check(after.cx == before.cx, "the cursor has its shape again at the end");
}

void TestHeap() {
  std::size_t before = dos::HeapInUse();
  {
    std::string a(100, 'a');
    std::string b(3000, 'b');
    std::string c(10, 'c');
    // clear alone keeps the memory; shrink_to_fit gives the 3000 bytes back while the strings made
    // around it still live, which leaves a hole in the middle of the heap.
    b.clear();
    b.shrink_to_fit();
    std::string d(2500, 'd');  // fits where b was
    Check(dos::HeapIsConsistent(), "the heap's blocks cover it after frees out of order");
    Check(a == std::string(100, 'a') && d.size() == 2500 && c == "cccccccccc",
          "blocks keep their contents");
  }
  // The strings have gone at the end of the block above, so the bytes in use must be back at the
  // number taken before it.
  Check(dos::HeapIsConsistent() && dos::HeapInUse() == before, "freed blocks join again");
  Check(std::to_string(4488u) + "|" + std::to_string(-32768) == "4488|-32768",
        "numbers become text");
}

// The text memory the start-up was given, beyond the program's segment:
// bytes go in and come back across the 64 KiB boundary within it, a text
// that does not fit is refused whole, and a header file is written from
// where its bytes lie, as from any other memory through a buffer.
void TestFarTexts() {
  constexpr std::size_t kAll = dos::kConfigTextBytes + dos::kHeaderTextBytes;
  dos::FarTexts texts(dos::TextMemorySegment(), kAll);
  // Byte n of the memory is n modulo 251: no two places 64 KiB apart agree.
  auto byte_at = [](std::size_t n) { return static_cast<char>(n % 251); };
  // Reserved at once: growing by doubling would need 11 KiB of the heap at
  // the step from 3840 bytes to 7680.
  std::string block;
  block.reserve(4096);
  bool appended = true;
  while (texts.Size() < kAll) {
    block.clear();
    for (std::size_t n = texts.Size(); n < kAll && block.size() < 4096; ++n) block += byte_at(n);
    appended = appended && texts.Append(block.data(), block.size());
  }
  Check(appended && texts.Size() == kAll && kAll > 0x10000,
        "the text memory holds its capacity, more than 64 KiB");
  Check(!texts.Append("x", 1) && texts.Size() == kAll,
        "bytes beyond the capacity are refused, none appended");
  std::string back(100, '\0');
  texts.Get(0x10000 - 50, back.data(), back.size());
  std::string expected;
  for (std::size_t n = 0x10000 - 50; n < 0x10000 + 50; ++n) expected += byte_at(n);
  Check(back == expected, "bytes across the 64 KiB boundary come back as they went in");
  texts.Get(0, back.data(), 10);
  Check(back.substr(0, 10) == std::string("\0\1\2\3\4\5\6\7\10\11", 10),
        "bytes beyond 64 KiB did not land at the start");
  texts.Truncate(10);
  Check(texts.Size() == 10 && texts.Append("xyz", 3), "truncated, it appends after what is left");
  texts.Get(8, back.data(), 5);
  Check(back.substr(0, 5) == std::string("\10\11xyz", 5), "the appended bytes follow the ones kept");

  NativeDosFiles files("ASC");
  files.WriteFromFarTexts(&texts);
  calls::MakeDirectory("FT");
  auto write_from = [&files](const host::TextMemory& memory, const std::string& path,
                             std::size_t offset, std::size_t size) {
    host::Replacement replacement;
    if (host::DosError error = files.BeginReplace(path, &replacement)) return error;
    std::size_t written = 0;
    host::DosError error = files.Write(replacement, host::Bytes{nullptr, &memory, offset, size}, &written);
    if (!error && written != size) error = host::DosError{0xFFFF};  // short
    host::InstallFailure failure;
    host::DosError commit = files.Install({&replacement, 1}, true, &failure);
    return error ? error : commit;
  };
  Check(write_from(texts, "FT\\FL00001.ASC", 5, 8) == host::kDosOk &&
            Contents("FT\\FL00001.ASC") == std::string("\5\6\7\10\11xyz", 8),
        "a header file is written from the far memory");
  dos::FarTexts other(dos::TextMemorySegment(), kAll);
  other.Append("abcdefghijklm", 13);  // over the first bytes of `texts`
  Check(write_from(other, "FT\\FL00002.ASC", 2, 10) == host::kDosOk &&
            Contents("FT\\FL00002.ASC") == "cdefghijkl",
        "another memory's bytes are written through a buffer");
  calls::Delete("FT\\FL00001.ASC");
  calls::Delete("FT\\FL00002.ASC");
  calls::RemoveDirectory("FT");
}

}  // namespace

void dos::ReportRuntimeFailure(dos::RuntimeFault, const char* file, unsigned line, bool) {
  Say(std::string("runtime failure at ") + file + ":" + std::to_string(line));
}

int main() {
  // Must come before the tests, because those of critical errors and keys raise INT 24h, 1Bh and
  // 23h themselves.
  dos::InstallHandlers();
  TestReadWriteAndOpenErrors();
  TestAttributes();
  TestCounts();
  TestCriticalErrors();
  TestReplacement();
  TestCompletePath();
  TestKeys();
  TestClockAtMidnight();
  TestStandardStreams();
  TestScreen();
  TestHeap();
  TestFarTexts();
  // Interrupt vectors can outlast a program, so the old ones go back before its memory is
  // released.
  dos::RestoreHandlers();
  Say(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
  // DOS keeps one byte of exit status, so the number is capped; 256 failures would otherwise read
  // as 0, a success.
  return failed < 255 ? failed : 255;
}
