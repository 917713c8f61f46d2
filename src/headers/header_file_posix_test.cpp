// Header files written through the POSIX host on a real directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "../tests/support/temp_dir.h"
#include "headers/header_file.h"
#include "headers/header_file_testing.h"
#include "host/posix/files.h"
#include "host/posix_win32/dos_files.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using header_file_testing::Header;
using header_file_testing::kPassOne;
using header_file_testing::Write;

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HeaderFileOnDisk : public testing::Test {
 protected:
  TempDir dir;
  host::PosixHostFiles posix;
  host::DosFiles files{posix, {}};
  RunControl run{files};
  std::string Path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(HeaderFileOnDisk, NewFileGetsOrdinaryPermissions) {
  mode_t old_mask = umask(022);
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(ErrorCode{}, 0));
  umask(old_mask);
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), Header().file_bytes);
  EXPECT_EQ(fs::status(dir / "FL00001.ASC").permissions() & fs::perms::all,
            fs::perms(0644));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"FL00001.ASC"});
}

TEST_F(HeaderFileOnDisk, LongerOldFileIsReplacedWholeKeepingItsMode) {
  WriteFile(dir / "fl00001.asc", std::string(5000, 'o'));
  fs::permissions(dir / "fl00001.asc", fs::perms(0640));
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(ErrorCode{}, 0));
  // Found without regard to case and replaced under its own name.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fl00001.asc"});
  EXPECT_EQ(ReadFile(dir / "fl00001.asc"), Header().file_bytes);
  EXPECT_EQ(fs::status(dir / "fl00001.asc").permissions() & fs::perms::all,
            fs::perms(0640));
}

TEST_F(HeaderFileOnDisk, ReadOnlyFileOrDirectoryIsAnAccessErrorAndUntouched) {
  WriteFile(dir / "FL00003.ASC", "old");
  fs::permissions(dir / "FL00003.ASC", fs::perms(0444));
  fs::create_directory(dir / "FL00004.ASC");
  EXPECT_EQ(Write(run, Path("FL00003.ASC")),
            std::make_pair(kPathFileAccessError, 1000));
  EXPECT_EQ(Write(run, Path("FL00004.ASC")),
            std::make_pair(kPathFileAccessError, 1000));
  EXPECT_EQ(ReadFile(dir / "FL00003.ASC"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "FL00004.ASC"));
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"FL00003.ASC", "FL00004.ASC"}));
}

// Sets or clears the immutable flag of a file; false where the file system
// or this user cannot.
bool SetImmutable(const fs::path& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// A file of this user's own whose owner's write bit is set may still be one
// nobody may write: an immutable one is an access error and untouched, as
// its look alone does not answer the access check.
TEST_F(HeaderFileOnDisk, AnImmutableFileOfThisUsersOwnIsAnAccessErrorAndUntouched) {
  WriteFile(dir / "FL00001.ASC", "old");
  fs::permissions(dir / "FL00001.ASC", fs::perms(0644));
  if (!SetImmutable(dir / "FL00001.ASC", true))
    GTEST_SKIP() << "cannot make a file immutable here (needs root and a file system that can)";
  const auto outcome = Write(run, Path("FL00001.ASC"));
  const bool cleared = SetImmutable(dir / "FL00001.ASC", false);
  EXPECT_EQ(outcome, std::make_pair(kPathFileAccessError, 1000));
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), "old");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"FL00001.ASC"});
  ASSERT_TRUE(cleared);
}

TEST_F(HeaderFileOnDisk, SymlinkIsReplacedNotWrittenThrough) {
  WriteFile(dir / "elsewhere.txt", "keep me");
  fs::create_symlink(dir / "elsewhere.txt", dir / "FL00001.ASC");
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(ErrorCode{}, 0));
  EXPECT_FALSE(fs::is_symlink(dir / "FL00001.ASC"));
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), Header().file_bytes);
  EXPECT_EQ(ReadFile(dir / "elsewhere.txt"), "keep me");
}

TEST_F(HeaderFileOnDisk, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(Write(run, Path("NOWHERE/FL00001.ASC")),
            std::make_pair(kPathNotFound, 1000));
}

constexpr uid_t kNobody = 65534;

// The code and line label of a header file written at `path` by a child
// process running as user `nobody`; {-1, -1} when the child went wrong.
std::pair<ErrorCode, int> WriteAsNobody(const std::string& path) {
  int report[2];
  if (pipe(report) != 0) return {ErrorCode{0xFF}, -1};
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    host::PosixHostFiles posix;
    host::DosFiles files{posix, {}};
    RunControl run{files};
    std::pair<ErrorCode, int> result = header_file_testing::Write(run, path);
    int out[2] = {static_cast<int>(result.first), result.second};
    _exit(write(report[1], out, sizeof out) == sizeof out ? 0 : 1);
  }
  close(report[1]);
  int got[2] = {-1, -1};
  ssize_t n = read(report[0], got, sizeof got);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (n != sizeof got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {ErrorCode{0xFF}, -1};
  return {static_cast<ErrorCode>(got[0]), got[1]};
}

// Whether this process may write a file is asked of the host, not read
// from the owner's write bit: in a directory anyone may write, `nobody`
// may not replace root's 0644 file, and may replace its own or one that
// anyone may write.
TEST_F(HeaderFileOnDisk, AFileThisUserMayNotWriteIsAnAccessErrorAndUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as user nobody";
  fs::permissions(dir.path(), fs::perms(0777));  // no sticky bit
  struct Case {
    const char* name;
    uid_t owner;
    unsigned mode;
    ErrorCode code;
  } cases[] = {
      {"FL00001.ASC", 0, 0644, kPathFileAccessError},
      {"FL00002.ASC", kNobody, 0644, ErrorCode{}},
      {"FL00003.ASC", 0, 0666, ErrorCode{}},
  };
  for (const Case& c : cases) {
    WriteFile(dir / c.name, "old");
    ASSERT_EQ(chown(Path(c.name).c_str(), c.owner, c.owner), 0);
    fs::permissions(dir / c.name, fs::perms(c.mode));
    const bool refused = c.code != ErrorCode{};
    std::pair<ErrorCode, int> expected = {c.code, refused ? 1000 : 0};
    EXPECT_EQ(WriteAsNobody(Path(c.name)), expected) << c.name;
    EXPECT_EQ(ReadFile(dir / c.name), refused ? "old" : Header().file_bytes) << c.name;
    struct stat st {};
    ASSERT_EQ(stat(Path(c.name).c_str(), &st), 0);
    if (refused) {
      EXPECT_EQ(st.st_uid, 0u) << c.name;
    }
  }
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC", "FL00003.ASC"}));
}

// Root may write anything, and still meets the owner's write bit.
TEST_F(HeaderFileOnDisk, RootStillMeetsTheOwnersWriteBit) {
  if (geteuid() != 0) GTEST_SKIP() << "the case of root";
  WriteFile(dir / "FL00001.ASC", "old");
  fs::permissions(dir / "FL00001.ASC", fs::perms(0466));
  EXPECT_EQ(Write(run, Path("FL00001.ASC")), std::make_pair(kPathFileAccessError, 1000));
  EXPECT_EQ(ReadFile(dir / "FL00001.ASC"), "old");
}

// A replacement carries over the permission bits alone: never the setuid,
// setgid or sticky bit, which its new owner did not give it. A link to such
// a file gives the same.
TEST_F(HeaderFileOnDisk, AReplacementCarriesThePermissionBitsOnly) {
  struct Case {
    unsigned old_mode;
    unsigned new_mode;
    bool through_link;
  } cases[] = {
      {04755, 0755, false}, {04755, 0755, true}, {02775, 0775, false}, {01777, 0777, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "FL0000" + std::to_string(++n) + ".ASC";
    std::string old_file = c.through_link ? "target" + std::to_string(n) : name;
    WriteFile(dir / old_file, "old");
    ASSERT_EQ(chmod(Path(old_file).c_str(), static_cast<mode_t>(c.old_mode)), 0);
    if (c.through_link) fs::create_symlink(dir / old_file, dir / name);
    EXPECT_EQ(Write(run, Path(name)), std::make_pair(ErrorCode{}, 0)) << name;
    struct stat st {};
    ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, c.new_mode) << name;
  }
}

// Where the directory has a default ACL, it, not the umask, limits the bits
// a new file gets: the replacement still ends with the old file's bits.
TEST_F(HeaderFileOnDisk, AReplacementUnderADefaultAclKeepsTheOldBits) {
  const fs::path area = dir / "AREA1";
  fs::create_directory(area);
  // The default ACL u::rwx g::r-x o::r-x, in the kernel's form: a version
  // word, then tag, permissions and id for each entry.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  struct {
    std::uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, 0xFFFFFFFF}, {0x04, 5, 0xFFFFFFFF}, {0x20, 5, 0xFFFFFFFF}};
  } acl;
  if (setxattr(area.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) != 0)
    GTEST_SKIP() << "no default ACLs here: " << std::strerror(errno);
  WriteFile(area / "FL00001.ASC", "old");
  ASSERT_EQ(chmod((area / "FL00001.ASC").c_str(), 0664), 0);
  const mode_t old_mask = umask(0);  // the umask alone would take nothing
  EXPECT_EQ(Write(run, Path("AREA1/FL00001.ASC")), std::make_pair(ErrorCode{}, 0));
  umask(old_mask);
  EXPECT_EQ(ReadFile(area / "FL00001.ASC"), Header().file_bytes);
  EXPECT_EQ(fs::status(area / "FL00001.ASC").permissions() & fs::perms::all, fs::perms(0664));
}

// What another process gets from trying the lock of `path`: 1 taken,
// 0 held by this process (and named as its holder), 2 held by someone not
// named so, 3 needing none, 100 + the DOS error when it fails.
int TryLockInAnotherProcess(const std::string& path) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    host::PosixHostFiles files;
    host::LockTry result;
    const host::DosError error = files.TryLockFile(path, path + ".staging", &result);
    if (error) _exit(100 + error.number());
    switch (result.outcome) {
      case host::LockTry::Outcome::kTaken: _exit(1);
      case host::LockTry::Outcome::kNotNeeded: _exit(3);
      case host::LockTry::Outcome::kHeld: _exit(result.holder == parent ? 0 : 2);
    }
    _exit(99);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The lock of an area directory is one process's at a time, which the
// others are told of, and goes with it. Its file is made once, whatever the
// umask, as open as the directory and no more, with nothing left beside
// it; what stands in its place that is no plain file is refused at once,
// and a link is never followed.
TEST_F(HeaderFileOnDisk, TheBoardLockHasOneHolderAtATime) {
  const std::string lock = Path(".morvelti-lock");
  const mode_t umask_before = umask(077);
  auto first = std::make_unique<host::PosixHostFiles>();
  host::LockTry result;
  ASSERT_EQ(first->TryLockFile(lock, lock + ".staging", &result), host::kDosOk);
  umask(umask_before);
  EXPECT_EQ(result.outcome, host::LockTry::Outcome::kTaken);
  struct stat st {}, directory {};
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  ASSERT_EQ(stat(dir.path().c_str(), &directory), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u | (directory.st_mode & 066u));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(TryLockInAnotherProcess(lock), 0);
  first.reset();
  EXPECT_EQ(TryLockInAnotherProcess(lock), 1);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{".morvelti-lock"}));

  EXPECT_EQ(TryLockInAnotherProcess((dir / "missing" / ".morvelti-lock").string()), 103);
  ASSERT_EQ(symlink(lock.c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0777), 0);
  for (const char* name : {"link", "dangling", "fifo", "dir"})
    EXPECT_EQ(TryLockInAnotherProcess(Path(name)), 105) << name;
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace
}  // namespace morvelti
