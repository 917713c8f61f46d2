#include "host/win32/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "../tests/support/temp_dir.h"
#include "areas/path_probe.h"
#include "headers/header_file.h"
#include "headers/header_file_testing.h"
#include "host/dos_error.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/dos_names.h"
#include "stop/stop.h"

namespace morvelti::host {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using header_file_testing::Header;

// Win32HostFiles on a fresh directory of the real disk.
class Win32Disk : public ::testing::Test {
 protected:
  // Host path bytes, joined here: std::filesystem would convert them.
  std::string Path(const std::string& name) const {
    return dir.path().string() + "\\" + name;
  }
  static DWORD Attributes(const fs::path& path) {
    return GetFileAttributesW(path.wstring().c_str());
  }
  static void SetAttributes(const fs::path& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(path.wstring().c_str(), attributes)) << path;
  }
  // Returns the stop's code and line label, or {ErrorCode{}, 0}.
  std::pair<ErrorCode, int> WriteHeader(const std::string& name) {
    RunControl run(files);
    return header_file_testing::Write(run, Path(name));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these members matters. The host must exist before the DosFiles built on it, and
  // destruction runs backwards, so the directory is removed only after both objects are gone.
  TempDir dir;
  Win32HostFiles host;
  DosFiles files{host, DriveTable::Native()};
};

TEST_F(Win32Disk, ReadOnlyFileIsReadButNotReplaced) {
  WriteFile(dir / "FL00001.ASC", "old");
  SetAttributes(dir / "FL00001.ASC", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

  HostStat stat;
  ASSERT_EQ(host.Stat(Path("FL00001.ASC"), &stat), kDosOk);
  EXPECT_EQ(stat.kind, EntryKind::kFile);
  EXPECT_FALSE(stat.owner_writable);
  EXPECT_EQ(stat.dos_attributes, std::optional<std::uint8_t>(kAttrReadOnly | kAttrArchive));

  FileHandle handle = -1;
  ASSERT_EQ(host.OpenRead(Path("FL00001.ASC"), /*plain_only=*/false, &handle), kDosOk);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(host.Read(handle, buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "old");
  EXPECT_EQ(host.Read(handle, buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(host.Close(handle), kDosOk);

  EXPECT_EQ(WriteHeader("FL00001.ASC"), std::make_pair(kPathFileAccessError, 1000));
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"FL00001.ASC"});
}

TEST_F(Win32Disk, DirectoriesAndMissingPathsAreToldApart) {
  fs::create_directory(dir / "AREA1");
  WriteFile(dir / "AREA2", "x");
  HostStat stat;
  ASSERT_EQ(host.Stat(Path("AREA1"), &stat), kDosOk);
  EXPECT_EQ(stat.kind, EntryKind::kDirectory);
  EXPECT_EQ(*stat.dos_attributes & kAttrDirectory, kAttrDirectory);

  FileHandle handle = -1;
  EXPECT_EQ(host.OpenRead(Path("AREA1"), /*plain_only=*/false, &handle), kDosAccessDenied);
  EXPECT_EQ(WriteHeader("AREA1"), std::make_pair(kPathFileAccessError, 1000));

  // A drive letter that names no drive.
  DWORD drives = GetLogicalDrives();
  char free_letter = 'Z';
  while (free_letter > 'D' && (drives & (1u << (free_letter - 'A')))) --free_letter;
  ASSERT_FALSE(drives & (1u << (free_letter - 'A'))) << "every drive letter is taken";
  const std::string no_drive = std::string(1, free_letter) + ":\\AREA1";

  struct Case {
    std::string path;
    DosError stat;
    DosError list;
  } cases[] = {
      {Path("AREA3"), kDosFileNotFound, kDosPathNotFound},
      {Path("AREA3\\AREA1"), kDosPathNotFound, kDosPathNotFound},
      {Path("AREA2\\AREA1"), kDosPathNotFound, kDosPathNotFound},  // a file on the way
      {Path("AREA2"), kDosOk, kDosPathNotFound},                   // not a directory
      {no_drive, kDosPathNotFound, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host.Stat(c.path, &stat), c.stat) << c.path;
    std::vector<HostEntry> entries;
    EXPECT_EQ(ListDirectory(host, c.path, /*write_bits=*/true, &entries), c.list) << c.path;
  }

  // The probe of the area scan sees the same.
  const std::string base = dir.path().string() + "\\";
  struct Probe {
    std::string path;
    short result;
  } probes[] = {
      {base + "area1", kProbeDirectory}, {base + "AREA2", kProbeReadableFile},
      {base + "AREA3", kProbeFileNotFound}, {base + "AREA3\\AREA1", kProbePathNotFound},
      {no_drive, kProbePathNotFound},
  };
  for (const Probe& p : probes) {
    short result = 99;
    ProbePath(files, p.path, result);
    EXPECT_EQ(result, p.result) << p.path;
  }
}

TEST_F(Win32Disk, ListingShowsTheVolumesAttributesAndShortNames) {
  fs::path area = dir / "AREA1";
  fs::create_directory(area);
  WriteFile(area / "FLT1.BBS", "");
  WriteFile(area / "FLT2.BBS", "");
  SetAttributes(area / "FLT2.BBS", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  WriteFile(area / "FLT3.BBS", "");
  SetAttributes(area / "FLT3.BBS", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  WriteFile(area / "FLT4.BBS", "");
  SetAttributes(area / "FLT4.BBS", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  fs::create_directory(area / "FLT5.BBS");
  WriteFile(area / "FLTLONGNAME.BBS", "");
  WriteFile(area / L"FLT\u4e00.BBS", "");  // no code page 437 form

  std::vector<HostEntry> entries;
  ASSERT_EQ(ListDirectory(host, area.string(), /*write_bits=*/true, &entries), kDosOk);
  auto find = [&](const std::string& name) -> const HostEntry* {
    for (const HostEntry& entry : entries)
      if (entry.name == name) return &entry;
    return nullptr;
  };
  struct Case {
    const char* name;
    std::uint8_t attributes;
    EntryKind kind;
  } cases[] = {
      {"FLT1.BBS", kAttrArchive, EntryKind::kFile},
      {"FLT2.BBS", kAttrHidden | kAttrArchive, EntryKind::kFile},
      {"FLT3.BBS", kAttrSystem | kAttrArchive, EntryKind::kFile},
      {"FLT4.BBS", kAttrReadOnly | kAttrArchive, EntryKind::kFile},
      {"FLT5.BBS", kAttrDirectory, EntryKind::kDirectory},
  };
  for (const Case& c : cases) {
    const HostEntry* entry = find(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->dos_attributes, std::optional<std::uint8_t>(c.attributes)) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
    EXPECT_EQ(entry->owner_writable, (c.attributes & kAttrReadOnly) == 0) << c.name;
  }
  const HostEntry* long_name = find("FLTLONGNAME.BBS");
  ASSERT_NE(long_name, nullptr);
  if (long_name->short_name.empty()) GTEST_SKIP() << "this volume keeps no 8.3 names";
  // The name without a code page 437 form is listed by its alias alone.
  EXPECT_EQ(entries.size(), 7u);
  EXPECT_TRUE(IsEightDotThree(long_name->short_name)) << long_name->short_name;
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const HostEntry& entry) {
    return entry.name == entry.short_name && IsEightDotThree(entry.name);
  }));

  // The count sees ordinary files only, the long names by their aliases:
  // FLT1, FLT4, FLTLONGNAME and the one without a code page 437 name.
  short attribute = 0;
  EXPECT_EQ(CountFiles(files, area.string() + "\\FLT*.BBS", attribute), 4);
}

TEST_F(Win32Disk, NamesAreCodePage437Bytes) {
  FileHandle handle = -1;
  ASSERT_EQ(host.CreateNew(Path("\x82T\x84.TXT"), 0666, /*exact_mode=*/false, &handle), kDosOk);
  EXPECT_EQ(host.Close(handle), kDosOk);
  EXPECT_TRUE(fs::exists(dir.path() / L"\u00e9T\u00e4.TXT"));
  std::vector<HostEntry> entries;
  ASSERT_EQ(ListDirectory(host, dir.path().string(), /*write_bits=*/true, &entries), kDosOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "\x82T\x84.TXT");

  // CreateNew never takes a name that is there.
  EXPECT_EQ(host.CreateNew(Path("\x82t\x84.txt"), 0666, /*exact_mode=*/false, &handle),
            kDosAccessDenied);
  EXPECT_EQ(host.Remove(Path("\x82T\x84.TXT")), kDosOk);
  EXPECT_EQ(host.Remove(Path("\x82T\x84.TXT")), kDosFileNotFound);
}

TEST_F(Win32Disk, AFileHeldWithoutSharingIsASharingViolation) {
  WriteFile(dir / "FL00001.ASC", "old");
  WriteFile(dir / "FL00002.ASC", "old");
  HANDLE held = CreateFileW((dir / "FL00001.ASC").wstring().c_str(),
                            GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Held for reading by a program that lets others read: it can be read,
  // but not written.
  HANDLE reading = CreateFileW((dir / "FL00002.ASC").wstring().c_str(), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);

  FileHandle handle = -1;
  EXPECT_EQ(host.OpenRead(Path("FL00001.ASC"), /*plain_only=*/false, &handle),
            kDosSharingViolation);
  EXPECT_EQ(host.CheckWritable(Path("FL00001.ASC")), kDosSharingViolation);
  EXPECT_EQ(WriteHeader("FL00001.ASC"), std::make_pair(kPermissionDenied, 1000));
  ASSERT_EQ(host.OpenRead(Path("FL00002.ASC"), /*plain_only=*/false, &handle), kDosOk);
  EXPECT_EQ(host.Close(handle), kDosOk);
  EXPECT_EQ(WriteHeader("FL00002.ASC"), std::make_pair(kPermissionDenied, 1000));
  // A file we have open for reading shares it with readers only.
  ASSERT_EQ(host.OpenRead(Path("FL00002.ASC"), /*plain_only=*/false, &handle), kDosOk);
  HANDLE writer = CreateFileW((dir / "FL00002.ASC").wstring().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(host.Close(handle), kDosOk);
  CloseHandle(reading);
  CloseHandle(held);

  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), "old");
  EXPECT_EQ(ReadFile(dir / "FL00002.ASC"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC"}));
  EXPECT_EQ(WriteHeader("FL00001.ASC"), std::make_pair(ErrorCode{}, 0));
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), Header().file_bytes);
}

// What a try of the lock at `path` by `files` found: "taken", "held",
// "needs none" or "error N".
std::string TryLock(Win32HostFiles& files, const std::string& path) {
  LockTry result;
  if (DosError error = files.TryLockFile(path, path + ".staging", &result))
    return "error " + std::to_string(error.number());
  switch (result.outcome) {
    case LockTry::Outcome::kTaken: return "taken";
    case LockTry::Outcome::kHeld: return result.holder == 0 ? "held" : "held, named";
    case LockTry::Outcome::kNotNeeded: return "needs none";
  }
  return "?";
}

// The lock of an area directory: one holder at a time, however the file's
// path is spelt, gone with its holder. Byte-range locks are the handle's,
// so a second object stands for a second process; the first takes its own
// lock again by another spelling. The lock file is made hidden and stays,
// with nothing beside it; a directory in its place is refused.
TEST_F(Win32Disk, TheBoardLockHasOneHolderAtATime) {
  const std::string lock = Path(".morvelti-lock");
  const std::string spelt_again = dir.path().string() + "\\.\\.morvelti-lock";
  auto first = std::make_unique<Win32HostFiles>();
  Win32HostFiles second;
  EXPECT_EQ(TryLock(*first, lock), "taken");
  EXPECT_EQ(TryLock(*first, spelt_again), "taken");
  EXPECT_EQ(TryLock(second, spelt_again), "held");
  first.reset();
  EXPECT_EQ(TryLock(second, lock), "taken");
  EXPECT_EQ(Names(), std::vector<std::string>{".morvelti-lock"});
  const DWORD attributes = GetFileAttributesW((dir / ".morvelti-lock").wstring().c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW((dir / "SUB").wstring().c_str(), nullptr));
  EXPECT_EQ(TryLock(second, Path("SUB")), "error 5");
}

// Two names of one directory are one identity; two directories are two.
TEST_F(Win32Disk, ADirectoryHasOneIdentityHoweverItIsSpelt) {
  ASSERT_TRUE(CreateDirectoryW((dir / "SUB").wstring().c_str(), nullptr));
  FileIdentity one, again, other;
  ASSERT_EQ(host.Identify(Path("SUB"), &one), kDosOk);
  ASSERT_EQ(host.Identify(dir.path().string() + "\\.\\sub", &again), kDosOk);
  ASSERT_EQ(host.Identify(dir.path().string(), &other), kDosOk);
  EXPECT_EQ(one, again);
  EXPECT_FALSE(one == other);
  EXPECT_EQ(host.Identify(Path("MISSING"), &other), kDosFileNotFound);
}

TEST_F(Win32Disk, ACreatedFileIsSharedWithNoOne) {
  FileHandle handle = -1;
  ASSERT_EQ(host.CreateNew(Path("NEW.TXT"), 0666, /*exact_mode=*/false, &handle), kDosOk);
  HANDLE reader = CreateFileW((dir / "NEW.TXT").wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Nor can its name be renamed or removed while it is open, which is why
  // CheckSameFile need not look.
  EXPECT_FALSE(MoveFileExW((dir / "NEW.TXT").wstring().c_str(),
                           (dir / "MOVED.TXT").wstring().c_str(), 0));
  EXPECT_FALSE(DeleteFileW((dir / "NEW.TXT").wstring().c_str()));
  EXPECT_EQ(Names(), std::vector<std::string>{"NEW.TXT"});
  std::size_t written = 0;
  EXPECT_EQ(host.Write(handle, "abc", 3, &written), kDosOk);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(host.Close(handle), kDosOk);
  EXPECT_EQ(ReadFile(dir / "NEW.TXT"), "abc");
  EXPECT_EQ(host.Close(handle), kDosInvalidHandle);
}

TEST_F(Win32Disk, APlainFileOnlyOpenRefusesDevicesAndDirectories) {
  WriteFile(dir / "FILE.TXT", "x");
  fs::create_directory(dir / "AREA1");
  struct Case {
    std::string path;
    bool plain_only;
    DosError error;
  } cases[] = {
      {Path("FILE.TXT"), true, kDosOk},
      {"NUL", false, kDosOk},
      {"NUL", true, kDosAccessDenied},
      {Path("AREA1"), true, kDosAccessDenied},
      {Path("AREA1"), false, kDosAccessDenied},
      {Path("NONE.TXT"), true, kDosFileNotFound},
  };
  for (const Case& c : cases) {
    FileHandle handle = -1;
    EXPECT_EQ(host.OpenRead(c.path, c.plain_only, &handle), c.error)
        << c.path << " plain only " << c.plain_only;
    if (c.error == kDosOk) {
      EXPECT_EQ(host.Close(handle), kDosOk) << c.path;
    }
  }
}

// Each file's data is flushed through its own handle; the first that
// cannot be (a handle not open for writing, one closed) is named.
TEST_F(Win32Disk, SyncFilesFlushesEachHandleAndNamesTheOneThatFails) {
  WriteFile(dir / "OLD.TXT", "old");
  FileHandle first = -1, second = -1, reading = -1;
  ASSERT_EQ(host.CreateNew(Path("NEW1.TXT"), 0666, /*exact_mode=*/false, &first), kDosOk);
  ASSERT_EQ(host.CreateNew(Path("NEW2.TXT"), 0666, /*exact_mode=*/false, &second), kDosOk);
  ASSERT_EQ(host.OpenRead(Path("OLD.TXT"), /*plain_only=*/false, &reading), kDosOk);
  std::size_t written = 0;
  ASSERT_EQ(host.Write(first, "abc", 3, &written), kDosOk);
  std::size_t failed = 99;
  EXPECT_EQ(host.SyncFiles({first, second}, &failed), kDosOk);
  EXPECT_EQ(host.SyncFiles({first, reading, second}, &failed), kDosAccessDenied);
  EXPECT_EQ(failed, 1u);
  ASSERT_EQ(host.Close(second), kDosOk);
  EXPECT_EQ(host.SyncFiles({first, second}, &failed), kDosInvalidHandle);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(host.Close(first), kDosOk);
  EXPECT_EQ(host.Close(reading), kDosOk);
  EXPECT_EQ(ReadFile(dir / "NEW1.TXT"), "abc");
}

TEST_F(Win32Disk, AReplacementKeepsTheOldFilesNameAndAttributes) {
  WriteFile(dir / "fl00001.asc", std::string(5000, 'o'));
  SetAttributes(dir / "fl00001.asc", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  WriteFile(dir / "FL00002.ASC", "old");
  SetAttributes(dir / "FL00002.ASC",
                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

  EXPECT_EQ(WriteHeader("FL00001.ASC"), std::make_pair(ErrorCode{}, 0));
  EXPECT_EQ(WriteHeader("FL00002.ASC"), std::make_pair(ErrorCode{}, 0));
  EXPECT_EQ(WriteHeader("FL00003.ASC"), std::make_pair(ErrorCode{}, 0));

  EXPECT_EQ(Names(), (std::vector<std::string>{"FL00002.ASC", "FL00003.ASC", "fl00001.asc"}));
  for (const char* name : {"fl00001.asc", "FL00002.ASC", "FL00003.ASC"})
    EXPECT_EQ(ReadFile(dir / name), Header().file_bytes) << name;
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                     FILE_ATTRIBUTE_ARCHIVE;
  EXPECT_EQ(Attributes(dir / "fl00001.asc") & kept,
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Attributes(dir / "FL00002.ASC") & kept,
            static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_ARCHIVE));
  // A new file has ordinary attributes.
  EXPECT_EQ(Attributes(dir / "FL00003.ASC") &
                (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);
}

// A batch that replaces one file twice, and a file whose write is given
// up, leave no temporary file: each is closed before it is renamed or
// removed, as Windows moves or removes no file that is open.
TEST_F(Win32Disk, FilesGivenUpBeforeTheirInstallLeaveNoTemporaryFile) {
  std::vector<Replacement> batch(2);
  for (Replacement& replacement : batch) {
    ASSERT_EQ(files.BeginReplace(Path("FL00011.ASC"), &replacement), kDosOk);
    std::size_t written = 0;
    ASSERT_EQ(files.Write(replacement, Bytes{"new", nullptr, 0, 3}, &written), kDosOk);
  }
  Replacement abandoned;
  ASSERT_EQ(files.BeginReplace(Path("FL00012.ASC"), &abandoned), kDosOk);
  files.Abandon(abandoned);
  InstallFailure failure;
  ASSERT_EQ(files.Install(batch, /*durable_names=*/true, &failure), kDosOk);
  EXPECT_EQ(Names(), std::vector<std::string>{"FL00011.ASC"});
  EXPECT_EQ(ReadFile(dir / "FL00011.ASC"), "new");
}

// A Windows file has no owner of the kind a replacement gives, so none is
// written in place there; the calls still keep to what they say: a plain
// file of one name is written over from its start and cut, and anything
// else is refused untouched.
TEST_F(Win32Disk, AFileWrittenInPlaceIsAPlainFileOfOneName) {
  HostStat stat;
  WriteFile(dir / "FL00001.ASC", "old bytes");
  ASSERT_EQ(host.Stat(Path("FL00001.ASC"), &stat), kDosOk);
  EXPECT_FALSE(stat.owner);
  FileHandle handle = -1;
  ASSERT_EQ(host.OpenInPlace(Path("FL00001.ASC"), std::nullopt, &handle), kDosOk);
  std::size_t written = 0;
  ASSERT_EQ(host.Write(handle, "new", 3, &written), kDosOk);
  ASSERT_EQ(host.CutTo(handle, 3), kDosOk);
  EXPECT_EQ(host.Close(handle), kDosOk);
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), "new");

  WriteFile(dir / "FL00002.ASC", "old");
  ASSERT_TRUE(CreateHardLinkW((dir / "OTHER.TXT").wstring().c_str(),
                              (dir / "FL00002.ASC").wstring().c_str(), nullptr));
  fs::create_directory(dir / "FL00003.ASC");
  for (const char* name : {"FL00002.ASC", "FL00003.ASC"})
    EXPECT_EQ(host.OpenInPlace(Path(name), std::nullopt, &handle), kDosAccessDenied) << name;
  EXPECT_EQ(ReadFile(dir / "OTHER.TXT"), "old");
}

}  // namespace
}  // namespace morvelti::host
