// End-to-end runs of MORVELTI.EXE, the program next to this test program,
// in a temporary directory with standard output to a file and no console.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "../support/board.h"
#include "../support/config_text.h"
#include "../support/report_text.h"
#include "../support/temp_dir.h"
#include "config/config_record.h"
#include "headers/header_template.h"
#include "tools/preview.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ExpectedHeader;
using testing_support::HeaderFiles;
using testing_support::MakeBoard;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WithoutAddress;
using testing_support::WriteFile;


struct ProgramResult {
  DWORD exit_status = 0xFFFFFFFF;  // when it did not end in time
  std::string output;
  std::string error;
};

fs::path ProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), MAX_PATH);
  buffer.resize(length);
  return fs::path(buffer).parent_path() / "MORVELTI.EXE";
}

HANDLE Inheritable(const wchar_t* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs MORVELTI.EXE in `directory` with `arguments`, standard input from
// NUL, standard output and standard error to files and no console window of
// its own (CREATE_NO_WINDOW: a console nobody sees; DETACHED_PROCESS: none).
ProgramResult RunProgram(const fs::path& directory, const std::wstring& arguments = L"",
                         DWORD console = CREATE_NO_WINDOW) {
  ProgramResult result;
  const fs::path program = ProgramPath();
  EXPECT_TRUE(fs::exists(program)) << program;
  const fs::path out = directory.parent_path() / (directory.filename().wstring() + L".out");
  const fs::path err = directory.parent_path() / (directory.filename().wstring() + L".err");
  HANDLE out_handle = Inheritable(out.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err_handle = Inheritable(err.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE null_in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in;
  startup.hStdOutput = out_handle;
  startup.hStdError = err_handle;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + program.wstring() + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                     console, nullptr, directory.c_str(), &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &result.exit_status);
    } else {
      TerminateProcess(process.hProcess, 0xFFFFFFFF);
      WaitForSingleObject(process.hProcess, INFINITE);
      ADD_FAILURE() << "MORVELTI.EXE did not end within a minute";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
  }
  CloseHandle(out_handle);
  CloseHandle(err_handle);
  CloseHandle(null_in);
  result.output = ReadFile(out);
  result.error = ReadFile(err);
  std::error_code ignored;  // Wine's console host may still hold it
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  return result;
}

// Holds a file open as another program would that shares it with no one.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Every path under a directory, with "/" between its names.
std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    paths.insert(fs::relative(entry.path(), dir).generic_string());
  return paths;
}

std::vector<std::string> Names(int pass, int first, int last) {
  return testing_support::HeaderNames(pass, first, last);
}

std::string Report(const std::string& message, int line) {
  return "\r\n" + message + " in line " + std::to_string(line) +
         " of module MORVELTI at address SSSS:OOOO\r\n";
}

TEST(MorveltiExe, ThreeAreasAreWrittenByteForByteAsOnPosix) {
  TempDir dir;
  MakeBoard(dir.path(), "BOARD\\", {{"BOARD/AREA1", 3}, {"BOARD/AREA2", 2},
                                    {"BOARD/AREA3", 1}});
  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0u);
  EXPECT_EQ(result.output, "");
  const std::string header = ExpectedHeader("BOARD\\");
  EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA1", header), Names(1, 1, 3));
  EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA2", header), Names(2, 1, 2));
  EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA3", header), Names(3, 1, 1));
  // Nothing else but each area's lock file: no temporary file is left.
  EXPECT_EQ(Tree(dir / "BOARD").size(), 3u + 6u + 6u + 3u);
  EXPECT_TRUE(fs::exists(dir / "BOARD/AREA3/.morvelti-lock"));
}

TEST(MorveltiExe, BasePathsWithTheDrivesOfWindows) {
  TempDir dir;
  const std::string root = dir.path().string();  // the temporary directory's drive
  ASSERT_TRUE(root.size() > 2 && root[1] == ':') << root;
  std::string lower = root;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::replace(lower.begin(), lower.end(), '\\', '/');
  const std::string drive_relative = root.substr(0, 2) + "BOARD\\";  // from the current directory
  // From the current drive's root: a Windows path, not one of the host
  // Wine runs on.
  const std::string root_relative = root.substr(2) + "\\BOARD\\";
  const std::string root_relative_slashes = lower.substr(2) + "/board/";

  for (const std::string& base : {root + "\\BOARD\\", lower + "/board/", drive_relative,
                                  root_relative, root_relative_slashes}) {
    SCOPED_TRACE(base);
    // A header file path may hold at most 129 bytes.
    ASSERT_LE(base.size() + std::string("AREA1\\FL00001.ASC").size(), 129u)
        << "the temporary directory is too deep";
    MakeBoard(dir.path(), base, {{"BOARD/AREA1", 2}});
    ProgramResult result = RunProgram(dir.path());
    EXPECT_EQ(result.exit_status, 0u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(HeaderFiles(dir / "BOARD/AREA1", ExpectedHeader(base)), Names(1, 1, 2));
  }
}

// "X:NAME" is in drive X's current directory: run from a subdirectory of
// the board's drive, the BasePath leads into that subdirectory.
TEST(MorveltiExe, ADriveRelativeBasePathIsInTheDrivesCurrentDirectory) {
  TempDir dir;
  const std::string drive = dir.path().string().substr(0, 2);
  ASSERT_EQ(drive[1], ':') << drive;
  const std::string base = drive + "AGREE\\";
  MakeBoard(dir / "SUB", base, {{"AGREE/AREA1", 2}});
  ProgramResult result = RunProgram(dir / "SUB");
  EXPECT_EQ(result.exit_status, 0u) << result.output << result.error;
  EXPECT_EQ(HeaderFiles(dir / "SUB/AGREE/AREA1", ExpectedHeader(base)), Names(1, 1, 2));
}

// A name with a byte DOS refuses names nothing: the first area directory
// is not found, as on POSIX and DOS, where Windows itself would say
// "invalid name"; standard error names the byte.
TEST(MorveltiExe, ABasePathWithANameDosRefusesHasNoFirstArea) {
  const std::pair<const char*, const char*> cases[] = {
      {"EZY\\FI|LES\\", "\"|\""},
      {"EZY\\FILES?\\", "\"?\""},
      {"EZY\\FI\x01LES\\", "the control byte 0x01"},
  };
  for (const auto& [base, refused] : cases) {
    SCOPED_TRACE(base);
    TempDir dir;
    MakeBoard(dir.path(), base, {{"EZY/FILES/AREA1", 1}});
    const std::set<std::string> before = Tree(dir.path());
    // Without a console the scan's message goes to standard error.
    ProgramResult result = RunProgram(dir.path(), L"", DETACHED_PROCESS);
    EXPECT_EQ(result.exit_status, 2u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "morvelti: AREA1 NOT FOUND, ABORTING\nmorvelti: cannot find " +
                                std::string(base) + "AREA1: a name in the BasePath holds " +
                                refused + ", which DOS refuses in a name (morvelti --check says "
                                "more)\n");
    EXPECT_EQ(Tree(dir.path()), before);
  }
}

// A header file path holds at most 129 bytes once Windows has completed it
// with the drive and the current directory, here the board's directory.
TEST(MorveltiExe, TheHeaderPathLimitCountsTheCompletedPath) {
  struct Case {
    std::size_t completed;
    bool written;
  } cases[] = {{129, true}, {130, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completed);
    TempDir board;
    const std::size_t current = board.path().string().size();
    if (current + 1 + 20 > 129) GTEST_SKIP() << "the temporary directory is too deep";
    // BasePath "D\D\...\X" or "...\XX", then "AREA1\FL00001.ASC".
    const std::size_t rest = c.completed - current - 1 - 17;
    const std::size_t last = rest % 2 == 1 ? 1 : 2;
    std::string base_path;
    fs::path area = board.path();
    for (std::size_t i = 0; i < (rest - last) / 2; ++i) {
      base_path += "D\\";
      area /= "D";
    }
    base_path += std::string(last, 'X');
    area /= std::string(last, 'X') + "AREA1";
    MakeBoard(board.path(), base_path, {});
    fs::create_directories(area);
    WriteFile(area / "FLT1.BBS", "");
    ProgramResult result = RunProgram(board.path());
    if (c.written) {
      EXPECT_EQ(result.exit_status, 0u);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(ReadFile(area / "FL00001.ASC"), ExpectedHeader(base_path));
    } else {
      EXPECT_EQ(result.exit_status, 1u);
      EXPECT_EQ(WithoutAddress(result.output), Report("Bad file name", 1000));
      EXPECT_FALSE(fs::exists(area / "FL00001.ASC"));
    }
  }
}

// A text may hold 32767 bytes: with a BasePath of 32767 bytes the probe
// path of AREA1 would grow beyond that and stops the run, with no line
// part. (Windows finds no AREA1 under a shorter BasePath that long, so the
// run ends there before it composes a longer probe path or a pattern.)
TEST(MorveltiExe, AProbePathBeyond32767BytesIsAnIllegalFunctionCall) {
  TempDir dir;
  std::string base_path = "EZY\\";
  base_path.resize(32767, 'y');
  MakeBoard(dir.path(), base_path, {{"EZY", 1}});
  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(WithoutAddress(result.output),
            "\r\nIllegal function call in module MORVELTI at address SSSS:OOOO\r\n");
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".ASC") << entry.path();
}

TEST(MorveltiExe, NamesAreFoundWhateverTheirCase) {
  TempDir dir;
  MakeBoard(dir.path(), "Board\\", {});
  fs::create_directories(dir / "board" / "area1");
  WriteFile(dir / "board/area1/flt1.bbs", "");
  WriteFile(dir / "board/area1/Flt2.Bbs", "");
  WriteFile(dir / "board/area1/fl00001.asc", std::string(3000, 'o'));
  // A long name that matches FLT*.BBS by its 8.3 alias, where the volume
  // keeps one, counts as a file area.
  WriteFile(dir / "board/area1/FLTLONGNAME.BBS", "");
  std::wstring alias(MAX_PATH, L'\0');
  alias.resize(GetShortPathNameW((dir / "board/area1/FLTLONGNAME.BBS").c_str(), alias.data(),
                                 MAX_PATH));
  const bool aliased = fs::path(alias).filename() != "FLTLONGNAME.BBS";

  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0u);
  std::vector<std::string> expected = {"FL00002.ASC", "fl00001.asc"};
  if (aliased) expected.insert(expected.begin() + 1, "FL00003.ASC");
  EXPECT_EQ(HeaderFiles(dir / "board/area1", ExpectedHeader("Board\\")), expected);
}

TEST(MorveltiExe, AReadOnlyHeaderFileStopsTheRunUntouched) {
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 5}});
  const fs::path third = dir / "EZY/AREA1/FL00003.ASC";
  WriteFile(third, "old header");
  ASSERT_TRUE(SetFileAttributesW(third.c_str(), FILE_ATTRIBUTE_READONLY));

  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(WithoutAddress(result.output), Report("Path/File access error", 1000));
  EXPECT_EQ(ReadFile(third), "old header");
  EXPECT_NE(GetFileAttributesW(third.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // The two before it are written, nothing after it.
  for (const char* name : {"FL00001.ASC", "FL00002.ASC"})
    EXPECT_EQ(ReadFile(dir / "EZY/AREA1" / name), ExpectedHeader("EZY\\")) << name;
  EXPECT_FALSE(fs::exists(dir / "EZY/AREA1/FL00004.ASC"));
}

TEST(MorveltiExe, FilesHeldByAnotherProgramArePermissionDenied) {
  {
    SCOPED_TRACE("a header file");
    TempDir dir;
    MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 3}});
    const fs::path second = dir / "EZY/AREA1/FL00002.ASC";
    WriteFile(second, "old header");
    const std::set<std::string> before = Tree(dir.path());
    ProgramResult result;
    {
      HeldFile held(second);
      ASSERT_TRUE(held.held());
      result = RunProgram(dir.path());
    }
    EXPECT_EQ(result.exit_status, 1u);
    EXPECT_EQ(WithoutAddress(result.output), Report("Permission denied", 1000));
    EXPECT_EQ(ReadFile(second), "old header");
    EXPECT_EQ(ReadFile(dir / "EZY/AREA1/FL00001.ASC"), ExpectedHeader("EZY\\"));
    std::set<std::string> after = Tree(dir.path());
    after.erase("EZY/AREA1/FL00001.ASC");
    after.erase("EZY/AREA1/.morvelti-lock");
    EXPECT_EQ(after, before);  // FL00003.ASC not written, no temporary file left
  }
  {
    SCOPED_TRACE("the configuration file");
    TempDir dir;
    MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}});
    ProgramResult result;
    {
      HeldFile held(dir / "MORVELTI.CFG");
      ASSERT_TRUE(held.held());
      result = RunProgram(dir.path());
    }
    EXPECT_EQ(result.exit_status, 1u);
    EXPECT_EQ(WithoutAddress(result.output),
              "\r\nPermission denied in module MORVELTI at address SSSS:OOOO\r\n");
    EXPECT_FALSE(fs::exists(dir / "EZY/AREA1/FL00001.ASC"));
  }
}

TEST(MorveltiExe, RunsThatEndEarlyTellByTheirExitStatus) {
  struct Case {
    const char* name;
    bool config;
    const char* area;  // the one area directory made, if any
    DWORD status;
    const char* output;
  } cases[] = {
      {"no MORVELTI.CFG", false, "EZY/AREA1", 1,
       "\r\nFile not found in module MORVELTI at address SSSS:OOOO\r\n"},
      {"no AREA1 under an existing BasePath", true, "EZY/AREA2", 2, ""},
      {"no BasePath", true, nullptr, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.config) WriteFile(dir / "MORVELTI.CFG", ConfigText("EZY\\"));
    if (c.area) WriteFile(dir / c.area / "FLT1.BBS", "");
    const std::set<std::string> before = Tree(dir.path());
    ProgramResult result = RunProgram(dir.path());
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(WithoutAddress(result.output), c.output);
    EXPECT_EQ(Tree(dir.path()), before);
  }
}

TEST(MorveltiExe, TakesTheOptionsAsOnPosix) {
  TempDir dir;
  MakeBoard(dir.path(), "BOARD\\", {{"BOARD/AREA1", 2}});
  const std::set<std::string> before = Tree(dir.path());

  ProgramResult version = RunProgram(dir.path(), L"--version");
  EXPECT_EQ(version.exit_status, 0u);
  EXPECT_TRUE(std::regex_match(version.output, std::regex("morvelti [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.output;

  ProgramResult short_version = RunProgram(dir.path(), L"-V");
  EXPECT_EQ(short_version.output, version.output);
  // -C enters the board's directory first: from BOARD, ".." is the board.
  ProgramResult from_elsewhere = RunProgram(dir / "BOARD", L"-C .. --check");
  EXPECT_EQ(from_elsewhere.exit_status, 0u) << from_elsewhere.output;
  EXPECT_NE(from_elsewhere.output.find("BOARD\\AREA1\\: note: "), std::string::npos)
      << from_elsewhere.output;

  ProgramResult unknown = RunProgram(dir.path(), L"--frobnicate");
  EXPECT_EQ(unknown.exit_status, 64u);
  EXPECT_EQ(unknown.output, "");
  EXPECT_EQ(unknown.error, "morvelti: unknown option '--frobnicate'; try 'morvelti --help'\n");

  ProgramResult sound = RunProgram(dir.path(), L"--check");
  EXPECT_EQ(sound.exit_status, 0u) << sound.output;
  EXPECT_NE(sound.output.find("morvelti: no findings\n"), std::string::npos) << sound.output;

  // Into a file there are no colour codes unless asked for.
  ProgramResult preview = RunProgram(dir.path(), L"--preview");
  EXPECT_EQ(preview.exit_status, 0u);
  EXPECT_EQ(preview.output,
            tools::RenderHeader(ExpectedHeader("BOARD\\"), tools::SampleValues{}, false));
  ProgramResult coloured = RunProgram(dir.path(), L"--preview --colour=always");
  EXPECT_EQ(coloured.exit_status, 0u);
  EXPECT_EQ(coloured.output,
            tools::RenderHeader(ExpectedHeader("BOARD\\"), tools::SampleValues{}, true));
  EXPECT_EQ(Tree(dir.path()), before);

  // The read-only attribute of Windows itself.
  WriteFile(dir / "BOARD/AREA1/FL00002.ASC", "old");
  ASSERT_TRUE(SetFileAttributesW((dir / "BOARD/AREA1/FL00002.ASC").c_str(), FILE_ATTRIBUTE_READONLY));
  ProgramResult found = RunProgram(dir.path(), L"--check");
  EXPECT_EQ(found.exit_status, 1u);
  EXPECT_NE(found.output.find("BOARD\\AREA1\\FL00002.ASC: error: read-only: the run stops here"),
            std::string::npos) << found.output;
  SetFileAttributesW((dir / "BOARD/AREA1/FL00002.ASC").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// As on a PC, a console is the screen even when its window is hidden; only a
// process without one (run detached, as by a service) has no screen.
TEST(MorveltiExe, WithoutAConsoleTheScanLinesGoToStandardError) {
  TempDir dir;
  MakeBoard(dir.path(), "BOARD\\", {{"BOARD/OTHER", 0}});
  ProgramResult result = RunProgram(dir.path(), L"", DETACHED_PROCESS);
  EXPECT_EQ(result.exit_status, 2u);
  EXPECT_EQ(result.error,
            "morvelti: CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING\n");
}

}  // namespace
}  // namespace morvelti
