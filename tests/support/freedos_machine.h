#pragma once

// One DOS command on a real DOS kernel: the FreeDOS boot floppy in
// qemu-system-i386 (TCG), with a board on a second floppy as drive B:, on
// an IDE hard disk as drive C:, or on A: beside a drive B: without a disk.
// Every FreeDOS case runs its machine through here (freedos_cases.h).
//
// The machine's batch file takes the vectors (PROBE V), runs the command,
// keeps its ERRORLEVEL (a descending IF ERRORLEVEL chain) and takes the
// vectors again; PROBE H then holds the machine while the text screen is
// read. Then PROBE B, a second program, fills the memory the command had
// with HLT and waits for the Ctrl+Break sent to it: a vector the command
// left pointing into its own memory stops the machine there, and the run
// fails. Last, PROBE P powers the machine off through APM; qemu is ended
// if the time runs out.
//
// What a run leaves in its work directory:
//   errorlevel       the command's ERRORLEVEL
//   out.txt          its standard output
//   screen.bin       the 80x25 text screen after it (character, attribute)
//   vectors.before   INT 09h, 15h, 1Bh, 23h and 24h before it, as PROBE V
//                    writes them
//   vectors.after    and after it
//   disk/            the files of the board's drive after the run, read
//                    back with mtools
//   a/               the *.TXT files of A: after the run
//   marks            a line "WORD SECONDS READS WRITES" for each PROBE M
//                    WORD a batch file ran: when the machine said it
//                    (seconds since the first mark), and the board
//                    disk's read and write operations so far (qemu's
//                    info blockstats; a hard disk's only: qemu counts none
//                    on a floppy); the machine goes on once they are taken
//   serial.log       what the machine wrote to COM1
//
// qemu, mtools, mkfs.fat and gzip are started through the launcher
// (start_program.h); qemu's monitor is a unix socket this side holds.
// Every wait is for a state (a text on the screen, a line on COM1, the end
// of qemu) and has the run's deadline.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "errorlevel_chain.h"
#include "start_program.h"
#include "temp_dir.h"

namespace morvelti::testing_support::freedos_machine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the machine runs, and on what.
struct MachineSetup {
  fs::path image;                   // the FreeDOS boot floppy, gzipped
  fs::path probe;                   // PROBE.COM, the helper inside the machine
  std::vector<fs::path> files;      // copied to A:\, e.g. MORVELTI.COM
  fs::path board;                   // its files and directories go onto B:\ .
  std::vector<std::string> before;  // batch lines run in B:\ before the command
  std::string command = "A:\\MORVELTI";  // its output goes to A:\OUT.TXT
  bool console = false;             // its output stays on the screen instead
  bool hard_disk = false;           // the board on C:, an IDE disk of 32 MB
  bool no_medium = false;           // the board on A:, and B: a drive without a disk
  std::vector<std::string> read_only_files;  // B:\PATH ('/' or '\') made read-only
  bool write_protect = false;                // B: attached write-protected
  std::optional<long> free;                  // B: filled until only this is free
  // When the text screen shows the first (an extended regular expression,
  // line by line), the second is sent (a name of qemu's sendkey: ctrl-pause,
  // ctrl-num_lock, ret); in order, each once.
  std::vector<std::pair<std::string, std::string>> keys;
  // When set, once the screen shows `pause_text`: `first` pauses the run;
  // once the screen stands still it stays so for 2 s; `second` lets the
  // run go on, which then ends.
  std::optional<std::pair<std::string, std::string>> pause;
  std::string pause_text;
  // When set, sent at the key prompt after a report, once the prompt's
  // first half second is over: the keys that come in it are dropped.
  std::string prompt_key;
  std::chrono::seconds timeout{180};  // for the whole machine
};

// The text with each LF made CR LF.
inline std::string DosLines(const std::string& text) {
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  return dos;
}

// The characters of a dump of the text screen, one line of 80 a row, each
// byte outside printable ASCII as '.'.
inline std::vector<std::string> ScreenLines(const std::string& dump) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < dump.size(); i += 2) {
    const unsigned char c = static_cast<unsigned char>(dump[i]);
    line += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
    if (line.size() == 80) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

// The program `name` on PATH, or empty.
inline std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  for (const char* dir : {"/usr/sbin", "/sbin"}) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// One machine's run in `work`.
class Machine {
 public:
  Machine(const MachineSetup& setup, const fs::path& work)
      : setup_(setup), work_(fs::absolute(work)), machine_(work_ / "machine") {}
  ~Machine() {
    if (monitor_ >= 0) close(monitor_);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // 0 when the machine ran to its end and everything was read back; 1
  // when it did not (the reason on standard error); 77 when this machine
  // lacks qemu, mtools, dosfstools, gzip or the boot floppy (a skip).
  int Run() {
    for (const auto& [tool, package] : {std::pair{"qemu-system-i386", "qemu-system-x86"},
                                        {"mtools", "mtools"}, {"mkfs.fat", "dosfstools"},
                                        {"gzip", "gzip"}}) {
      const std::string found = OnPath(tool);
      if (found.empty()) return Skip(std::string(tool) + " is not installed (package " + package + ")");
      tools_.emplace_back(tool, found);
    }
    if (setup_.image.empty() || !fs::is_regular_file(setup_.image))
      return Skip("no FreeDOS boot floppy (MORVELTI_FREEDOS_IMAGE): '" + setup_.image.string() + "'");
    if (!fs::is_regular_file(setup_.probe)) return Failed("no PROBE.COM: " + setup_.probe.string());

    std::error_code ignored;
    fs::remove_all(machine_, ignored);
    fs::remove_all(work_ / "disk", ignored);
    for (const char* name : {"errorlevel", "out.txt", "screen.bin", "vectors.before", "vectors.after",
                             "serial.log", "marks"})
      fs::remove(work_ / name, ignored);
    fs::remove_all(work_ / "a", ignored);
    fs::create_directories(machine_);
    if (!BootFloppy() || !DataFloppy()) return 1;
    deadline_ = Clock::now() + setup_.timeout;
    if (!StartMachine() || !Drive() || !ReadBack()) return 1;
    fs::remove_all(machine_, ignored);
    return 0;
  }

 private:
  static int Skip(const std::string& why) {
    std::fprintf(stderr, "SKIP: %s\n", why.c_str());
    return 77;
  }
  static int Failed(const std::string& why) {
    std::fprintf(stderr, "freedos machine: %s\n", why.c_str());
    return 1;
  }
  bool Fail(const std::string& why) {
    Failed(why);
    return false;
  }

  std::string ToolPath(const std::string& name) const {
    for (const auto& [tool, path] : tools_)
      if (tool == name) return path;
    return name;
  }

  // Runs `tool` (an mtools command like mcopy goes through mtools under
  // its name) in the machine's directory to its end; its standard output
  // into `output` when given. Whether it ended with status 0; its error
  // output in `error`.
  bool Tool(const std::string& tool, const std::vector<std::string>& arguments, std::string* output,
            std::string& error, int stdout_fd = -1) {
    StartOptions options;
    const bool mtools = tool == "mcopy" || tool == "mattrib" || tool == "mdir" || tool == "mmd";
    options.program = ToolPath(mtools ? "mtools" : tool);
    options.name = tool;
    options.arguments = arguments;
    options.stdout_fd = stdout_fd;
    std::fflush(nullptr);
    StartedProgram program(machine_, options);
    std::optional<ProgramEnd> end = program.Wait();
    if (!end) {
      error = tool + " did not start";
      return false;
    }
    if (output != nullptr) *output = end->output;
    error = end->error_output;
    return end->signal == 0 && end->exit_status == 0;
  }
  bool Tool(const std::string& tool, const std::vector<std::string>& arguments) {
    std::string error;
    if (Tool(tool, arguments, nullptr, error)) return true;
    return Fail(tool + " failed: " + error);
  }

  // A scratch copy of the FreeDOS floppy with this run's CONFIG.SYS and
  // AUTOEXEC.BAT, PROBE.COM and the files.
  bool BootFloppy() {
    const fs::path image = machine_ / "a.img";
    const int out = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return Fail("cannot make " + image.string());
    std::string error;
    const bool unpacked = Tool("gzip", {"-dc", fs::absolute(setup_.image).string()}, nullptr, error, out);
    close(out);
    if (!unpacked) return Fail("gzip could not unpack the boot floppy: " + error);
    WriteFile(machine_ / "CONFIG.SYS", DosLines("SWITCHES=/N /F\nFILES=30\nBUFFERS=20\n"
                                                "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P\n"));
    std::string batch = "@ECHO OFF\n" + std::string(1, DataDrive()) + ":\nCD \\\n";
    for (const std::string& line : setup_.before) batch += line + "\n";
    batch += "A:\\PROBE V > A:\\VBEFORE.TXT\nECHO START> COM1\n" + setup_.command +
             (setup_.console ? "\n" : " > A:\\OUT.TXT\n");
    batch += ErrorlevelChain("A:\\RC.TXT");
    batch += "A:\\PROBE V > A:\\VAFTER.TXT\nECHO RAN> COM1\nA:\\PROBE H\nA:\\PROBE B > COM1\nA:\\PROBE P\n";
    WriteFile(machine_ / "AUTOEXEC.BAT", DosLines(batch));
    std::vector<std::string> copy = {"-o", "-i", "a.img", "CONFIG.SYS", "AUTOEXEC.BAT",
                                     fs::absolute(setup_.probe).string()};
    for (const fs::path& file : setup_.files) copy.push_back(fs::absolute(file).string());
    copy.push_back("::/");
    if (!Tool("mcopy", copy)) return false;
    // An output the command's own batch lines did not make is read as empty.
    if (setup_.console) WriteFile(machine_ / "OUT.TXT", "");
    return !setup_.console || Tool("mcopy", {"-o", "-i", "a.img", "OUT.TXT", "::/"});
  }

  // The letter of the board's drive.
  char DataDrive() const { return setup_.hard_disk ? 'C' : setup_.no_medium ? 'A' : 'B'; }
  // The image of the board's drive, as mtools names it.
  std::string DataImage() const {
    return setup_.hard_disk ? "c.img@@" + std::to_string(kPartitionStart * 512) : setup_.no_medium ? "a.img" : "b.img";
  }
  // The hard disk: 65 cylinders of 16 heads and 63 sectors, one FAT16
  // partition from sector 63 to its end, behind a master boot record.
  static constexpr long kCylinders = 65, kHeads = 16, kSectors = 63, kPartitionStart = 63;
  bool HardDisk() {
    const long total = kCylinders * kHeads * kSectors;
    std::string disk(static_cast<std::size_t>(total) * 512, '\0');
    auto put = [&](std::size_t at, unsigned value, int bytes) {
      for (int i = 0; i < bytes; ++i) disk[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::size_t entry = 0x1BE;
    put(entry, 0x80, 1);                                  // active
    put(entry + 1, 1, 1);                                 // CHS of the first sector: 0/1/1
    put(entry + 2, 1, 1);
    put(entry + 3, 0, 1);
    put(entry + 4, 0x04, 1);                              // FAT16, under 32 MB
    put(entry + 5, kHeads - 1, 1);                        // CHS of the last sector
    put(entry + 6, kSectors | (((kCylinders - 1) >> 8) << 6), 1);
    put(entry + 7, (kCylinders - 1) & 0xFF, 1);
    put(entry + 8, kPartitionStart, 4);
    put(entry + 12, static_cast<unsigned>(total - kPartitionStart), 4);
    put(510, 0xAA55, 2);
    WriteFile(machine_ / "c.img", disk);
    return Tool("mkfs.fat", {"-F", "16", "-g", "16/63", "-h", std::to_string(kPartitionStart), "--offset",
                             std::to_string(kPartitionStart), "c.img",
                             std::to_string((total - kPartitionStart) / 2)});
  }

  // The data floppy: the board, its read-only files, and a filler that
  // leaves only `free` bytes.
  bool DataFloppy() {
    if (setup_.hard_disk ? !HardDisk() : !setup_.no_medium && !Tool("mkfs.fat", {"-C", "b.img", "1440"}))
      return false;
    if (!setup_.board.empty()) {
      std::vector<std::string> entries;
      for (const auto& entry : fs::directory_iterator(setup_.board))
        entries.push_back(fs::absolute(entry.path()).string());
      std::sort(entries.begin(), entries.end());
      if (!entries.empty()) {
        std::vector<std::string> copy = {"-s", "-o", "-i", DataImage()};
        copy.insert(copy.end(), entries.begin(), entries.end());
        copy.push_back("::/");
        if (!Tool("mcopy", copy)) return false;
      }
    }
    for (std::string path : setup_.read_only_files) {
      std::replace(path.begin(), path.end(), '\\', '/');
      std::string error;
      if (!Tool("mattrib", {"-i", DataImage(), "+r", "::/" + path}, nullptr, error))
        return Fail("no file " + path + " on the data disk: " + error);
    }
    if (setup_.free) {
      std::string listing, error;
      if (!Tool("mdir", {"-i", DataImage(), "::/"}, &listing, error)) return Fail("mdir failed: " + error);
      static const std::regex free_line("^ *([0-9 ]*) bytes free");
      std::smatch match;
      std::istringstream lines(listing);
      long free_bytes = -1;
      for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, free_line)) {
          std::string digits = match[1];
          digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
          free_bytes = std::stol(digits);
        }
      if (free_bytes < 0) return Fail("mdir told no free bytes: " + listing);
      if (free_bytes > *setup_.free) {
        const auto filler = static_cast<std::size_t>(free_bytes - *setup_.free);
        WriteFile(machine_ / "FILLER.BIN", std::string(filler, '\0'));
        if (!Tool("mcopy", {"-i", DataImage(), "FILLER.BIN", "::/"})) return false;
      }
    }
    return true;
  }

  // qemu with its monitor on a unix socket, and this side connected to it.
  bool StartMachine() {
    const fs::path socket_path = machine_ / "monitor";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.string().size() >= sizeof(address.sun_path))
      return Fail("the monitor's path is too long for a socket: " + socket_path.string());
    std::strcpy(address.sun_path, socket_path.c_str());
    StartOptions options;
    options.program = ToolPath("qemu-system-i386");
    // Its messages go to qemu.log, apart from the tools' output.
    const int log = open((machine_ / "qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log < 0) return Fail("cannot make qemu.log");
    options.stdout_fd = log;
    options.stderr_fd = log;
    options.name = "qemu-system-i386";
    options.arguments = {"-accel", "tcg", "-M", "pc", "-m", "16", "-display", "none", "-no-reboot",
                         "-nic", "none", "-drive", "file=a.img,if=floppy,index=0,format=raw"};
    if (setup_.hard_disk) {
      for (const char* word : {"-drive", "file=c.img,if=none,id=data,format=raw", "-device"})
        options.arguments.push_back(word);
      options.arguments.push_back("ide-hd,drive=data,cyls=" + std::to_string(kCylinders) + ",heads=" +
                                  std::to_string(kHeads) + ",secs=" + std::to_string(kSectors) +
                                  ",bios-chs-trans=none");
    } else {
      // A drive without a disk is a drive all the same (its type in the CMOS).
      options.arguments.push_back("-drive");
      options.arguments.push_back(setup_.no_medium ? std::string("if=floppy,index=1")
                                                   : std::string("file=b.img,if=floppy,index=1,format=raw") +
                                                         (setup_.write_protect ? ",readonly=on" : ""));
    }
    for (const char* word : {"-boot", "a", "-serial", "file:serial.log", "-monitor",
                             "unix:monitor,server=on,wait=off"})
      options.arguments.push_back(word);
    std::fflush(nullptr);
    qemu_.emplace(machine_, options);
    close(log);
    // The socket is there once qemu listens on it.
    for (;;) {
      if (fs::exists(socket_path)) {
        monitor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (monitor_ >= 0 && connect(monitor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
          return true;
        if (monitor_ >= 0) close(monitor_);
        monitor_ = -1;
      }
      if (!Alive()) return Fail("qemu ended at its start: " + QemuErrors());
      if (Clock::now() >= deadline_) return Fail("qemu's monitor did not open");
      Pause(std::chrono::milliseconds(20));
    }
  }

  std::string QemuErrors() const { return ReadFile(machine_ / "qemu.log"); }

  bool Alive() { return qemu_ && !qemu_->Finish(std::chrono::milliseconds(0)); }
  bool InTime() const { return Clock::now() < deadline_; }
  static void Pause(std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }

  // Sends one line to the monitor, and drains what it said so far.
  bool Monitor(const std::string& command) {
    const std::string line = command + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t wrote = send(monitor_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    Drain();
    return true;
  }
  void Drain() {
    char buffer[4096];
    while (recv(monitor_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }

  bool SendKey(const std::string& key) { return Monitor("sendkey " + key) || Fail("qemu's monitor closed"); }

  // What the monitor answers to `command`: the text up to its next prompt.
  std::optional<std::string> Ask(const std::string& command) {
    if (!Monitor(command)) return std::nullopt;
    std::string answer;
    char buffer[4096];
    while (answer.find("(qemu) ") == std::string::npos) {
      const ssize_t got = recv(monitor_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got == 0 || !Alive() || !InTime()) return std::nullopt;
      Pause(std::chrono::milliseconds(5));
    }
    return answer;
  }

  // The board disk's read and write operations so far, "READS WRITES".
  std::string DiskOperations() {
    if (!setup_.hard_disk) return "- -";
    std::optional<std::string> answer = Ask("info blockstats");
    static const std::regex counts("(^|\\n)data: .*rd_operations=([0-9]+) wr_operations=([0-9]+)");
    std::smatch match;
    if (!answer || !std::regex_search(*answer, match, counts)) return "? ?";
    return match[2].str() + " " + match[3].str();
  }

  // The lines "MARK WORD" on COM1 so far, in order; a line the machine is
  // still writing is not one yet.
  std::vector<std::string> Marks() const {
    std::vector<std::string> marks;
    std::string text = ReadFile(machine_ / "serial.log");
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      if (line.rfind("MARK ", 0) == 0) marks.push_back(line.substr(5));
    }
    return marks;
  }

  // Takes the figures of each mark the machine has made and not yet had
  // taken, and lets the machine go on.
  bool TakeMarks() {
    const std::vector<std::string> marks = Marks();
    for (; marks_taken_ < marks.size(); ++marks_taken_) {
      const auto now = Clock::now();
      if (marks_taken_ == 0) first_mark_ = now;
      const double seconds = std::chrono::duration<double>(now - first_mark_).count();
      char line[160];
      std::snprintf(line, sizeof line, "%s %.2f %s\n", marks[marks_taken_].c_str(), seconds,
                    DiskOperations().c_str());
      mark_lines_ += line;
      if (!SendKey("f12")) return false;
    }
    return true;
  }

  // Copies `length` bytes of the machine's memory from `address` into
  // `name`, a file in the machine's directory: the monitor runs its
  // commands in turn, so once the second, one-byte pmemsave is there, the
  // first is whole. qemu reads a path with a '/' in it as a division, so
  // the names are bare.
  bool ReadMemory(const std::string& address, std::size_t length, const std::string& name) {
    const std::string done = "done." + std::to_string(++dumps_);
    if (!Monitor("pmemsave " + address + " " + std::to_string(length) + " " + name) ||
        !Monitor("pmemsave 0 1 " + done))
      return false;
    while (!fs::exists(machine_ / done)) {
      if (!Alive() || !InTime()) return false;
      Pause(std::chrono::milliseconds(20));
      Drain();
    }
    std::error_code ignored;
    fs::remove(machine_ / done, ignored);
    return true;
  }
  std::optional<std::string> Screen() {
    if (!ReadMemory("0xb8000", 4000, "screen.dump")) return std::nullopt;
    return ReadFile(machine_ / "screen.dump");
  }

  bool SerialHas(const std::string& wanted) const {
    std::istringstream lines(ReadFile(machine_ / "serial.log"));
    for (std::string line; std::getline(lines, line);) {
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      line.erase(line.find_last_not_of(' ') + 1);
      if (line == wanted) return true;
    }
    return false;
  }
  bool CommandEnded() const { return SerialHas("RAN"); }

  // Waits until the machine says `line` on COM1.
  bool WaitSerial(const std::string& line, const std::string& what) {
    while (!SerialHas(line)) {
      if (!Alive()) return Fail("the machine ended before " + what);
      if (!InTime()) return Fail(what + " did not happen within " + TimeoutText());
      Pause(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Waits until the text screen shows `text` (an extended regular
  // expression, matched line by line); fails when the command ends first
  // or the time runs out.
  bool WaitScreen(const std::string& text) {
    const std::regex pattern(text, std::regex::extended);
    for (;;) {
      std::optional<std::string> screen = Screen();
      if (screen) {
        for (const std::string& line : ScreenLines(*screen))
          if (std::regex_search(line, pattern)) return true;
      }
      if (CommandEnded()) return Fail("the command ended before the screen showed '" + text + "'");
      if (!Alive() || !InTime())
        return Fail("the screen did not show '" + text + "' within " + TimeoutText());
      Pause(std::chrono::milliseconds(100));
    }
  }

  // Waits until two looks at the screen `apart` from each other find it
  // the same, and gives the second; fails when the command ends first, as
  // the screen of a command that has ended stands still too.
  std::optional<std::string> WaitStill(std::chrono::milliseconds apart) {
    std::optional<std::string> last = Screen();
    for (;;) {
      if (!last) {
        Fail("could not read the text screen");
        return std::nullopt;
      }
      Pause(apart);
      std::optional<std::string> next = Screen();
      if (!next) {
        Fail("could not read the text screen");
        return std::nullopt;
      }
      if (CommandEnded()) {
        Fail("the command ended before the screen stood still");
        return std::nullopt;
      }
      if (*next == *last) return next;
      if (!InTime()) {
        Fail("the screen did not stand still within " + TimeoutText());
        return std::nullopt;
      }
      last = next;
    }
  }

  // Waits until the screen differs from `held`, or the command ends.
  bool WaitChange(const std::string& held) {
    for (;;) {
      std::optional<std::string> screen = Screen();
      if (!screen) return Fail("could not read the text screen");
      if (*screen != held || CommandEnded()) return true;
      if (!InTime()) return Fail("the screen did not change within " + TimeoutText());
      Pause(std::chrono::milliseconds(100));
    }
  }

  // The pause: the key stops the run, the screen stands still and stays
  // so, the resume key lets it go on.
  bool PauseAndResume() {
    const auto& [key, resume] = *setup_.pause;
    if (!WaitScreen(setup_.pause_text) || !SendKey(key)) return false;
    std::optional<std::string> still = WaitStill(std::chrono::seconds(1));
    if (!still) return false;
    // A paused run holds its screen however long it is left; 2 s is a
    // look long enough for a run that goes on to change it.
    Pause(std::chrono::seconds(2));
    std::optional<std::string> held = Screen();
    if (!held) return Fail("could not read the text screen");
    if (*held != *still) return Fail("the screen changed while the run was paused");
    if (CommandEnded()) return Fail("the run ended while it should have been paused");
    return SendKey(resume) && WaitChange(*held);
  }

  // The BIOS's tick count (0040:006C), 18.2 a second: the machine's own clock.
  std::optional<std::uint32_t> Ticks() {
    if (!ReadMemory("0x46c", 4, "ticks.bin")) return std::nullopt;
    const std::string bytes = ReadFile(machine_ / "ticks.bin");
    if (bytes.size() != 4) return std::nullopt;
    std::uint32_t ticks = 0;
    for (int i = 3; i >= 0; --i) ticks = ticks << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return ticks;
  }

  // The key prompt's key: once the screen shows the prompt, the machine's
  // clock goes on 12 ticks (0.66 s), past the half second whose keys the
  // prompt drops, before the key is sent.
  bool PromptKey() {
    if (!WaitScreen("^Hit any key to return to system")) return false;
    const std::optional<std::uint32_t> shown = Ticks();
    if (!shown) return Fail("could not read the machine's clock");
    for (;;) {
      const std::optional<std::uint32_t> now = Ticks();
      if (!now) return Fail("could not read the machine's clock");
      if (*now - *shown >= 12 || *now < *shown) break;
      if (CommandEnded()) return Fail("the command ended at its key prompt before the key");
      Pause(std::chrono::milliseconds(50));
    }
    return SendKey(setup_.prompt_key);
  }

  std::string TimeoutText() const { return std::to_string(setup_.timeout.count()) + " s"; }

  // From the command's start to the machine's power-off.
  bool Drive() {
    if (!WaitSerial("START", "the command started")) return false;
    for (const auto& [text, key] : setup_.keys)
      if (!WaitScreen(text) || !SendKey(key)) return false;
    if (setup_.pause && !PauseAndResume()) return false;
    if (!setup_.prompt_key.empty() && !PromptKey()) return false;

    // PROBE H holds the machine, with its keyboard buffer empty, until F12;
    // so does each PROBE M of the command until its figures are taken.
    while (!SerialHas("HOLD")) {
      if (!TakeMarks()) return false;
      if (!Alive()) return Fail("the machine ended before the command's end");
      if (!InTime()) return Fail("the command's end did not happen within " + TimeoutText());
      Pause(std::chrono::milliseconds(20));
    }
    if (!mark_lines_.empty()) WriteFile(work_ / "marks", mark_lines_);
    std::optional<std::string> screen = Screen();
    if (!screen) return Fail("could not read the text screen");
    WriteFile(work_ / "screen.bin", *screen);
    if (!SendKey("f12")) return false;
    // PROBE B waits for Ctrl+Break in the command's memory, filled with
    // HLT. A machine stopped by a vector left behind says nothing more: a
    // minute is far more than PROBE B needs to answer, however busy this
    // machine.
    if (!WaitSerial("READY", "the second program started") || !SendKey("ctrl-pause")) return false;
    deadline_ = std::min(deadline_, Clock::now() + std::chrono::seconds(60));
    while (!SerialHas("BREAK-OK")) {
      if (!Alive() || !InTime())
        return Fail("Ctrl+Break after the command stopped the machine: a vector left pointing into "
                    "the command's memory");
      Pause(std::chrono::milliseconds(50));
    }
    close(monitor_);
    monitor_ = -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (!qemu_->Finish(std::max(left, std::chrono::milliseconds(0))))
      return Fail("the machine did not power off within " + TimeoutText());
    return true;
  }

  // What the machine left, into the work directory.
  bool ReadBack() {
    std::error_code ignored;
    fs::copy_file(machine_ / "serial.log", work_ / "serial.log", fs::copy_options::overwrite_existing,
                  ignored);
    auto read_back = [&](const std::string& name, const std::string& to) {
      std::string error;
      return Tool("mcopy", {"-n", "-i", "a.img", "::/" + name, to}, nullptr, error) ||
             Fail("the machine wrote no " + name);
    };
    if (!read_back("RC.TXT", "rc.txt") || !read_back("OUT.TXT", (work_ / "out.txt").string()) ||
        !read_back("VBEFORE.TXT", "vectors.before") || !read_back("VAFTER.TXT", "vectors.after"))
      return false;
    auto without = [](std::string text, const std::string& drop) {
      text.erase(std::remove_if(text.begin(), text.end(),
                                [&](char c) { return drop.find(c) != std::string::npos; }),
                 text.end());
      return text;
    };
    WriteFile(work_ / "errorlevel", without(ReadFile(machine_ / "rc.txt"), " \r\n"));
    WriteFile(work_ / "vectors.before", without(ReadFile(machine_ / "vectors.before"), "\r"));
    WriteFile(work_ / "vectors.after", without(ReadFile(machine_ / "vectors.after"), "\r"));
    fs::create_directories(work_ / "a");
    std::string error;
    (void)Tool("mcopy", {"-n", "-m", "-i", "a.img", "::/*.TXT", (work_ / "a").string() + "/"}, nullptr, error);
    fs::create_directories(work_ / "disk");
    if (setup_.no_medium) return true;
    std::string listing;
    if (!Tool("mdir", {"-b", "-i", DataImage(), "::/"}, &listing, error)) listing.clear();
    if (!listing.empty() &&
        !Tool("mcopy", {"-s", "-n", "-m", "-i", DataImage(), "::/*", (work_ / "disk").string() + "/"}))
      return false;
    return true;
  }

  MachineSetup setup_;
  fs::path work_;
  fs::path machine_;
  std::vector<std::pair<std::string, std::string>> tools_;
  std::optional<StartedProgram> qemu_;
  int monitor_ = -1;
  int dumps_ = 0;
  std::size_t marks_taken_ = 0;
  Clock::time_point first_mark_;
  std::string mark_lines_;
  Clock::time_point deadline_ = Clock::now();
};

// Runs the machine of `setup` in `work`: 0 ran to its end, 1 did not (the
// reason on standard error), 77 skipped (this machine lacks a tool or the
// boot floppy).
inline int RunMachine(const MachineSetup& setup, const fs::path& work) {
  return Machine(setup, work).Run();
}

}  // namespace morvelti::testing_support::freedos_machine
