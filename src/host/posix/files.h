#pragma once

// src/host/posix: the POSIX host: its files, terminal, keys, signals and
// process.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/posix_win32/host_files.h"

namespace morvelti::host {

// HostFiles on the POSIX file system.
class PosixHostFiles final : public HostFiles {
 public:
  PosixHostFiles() = default;
  PosixHostFiles(const PosixHostFiles&) = delete;
  PosixHostFiles& operator=(const PosixHostFiles&) = delete;
  ~PosixHostFiles() override;

  /// With `plain_only`, the kind is looked at before the open, which does
  /// something for some devices, and again after it, for one put in the
  /// file's place meanwhile.
  DosError OpenRead(const std::string& path, bool plain_only, FileHandle* handle) override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size,
                std::size_t* got) override;
  DosError Write(FileHandle handle, const char* data, std::size_t size,
                 std::size_t* written) override;
  DosError Close(FileHandle handle) override;
  DosError Stat(const std::string& path, HostStat* stat) override;
  /// getdents64 into a buffer the run keeps; an entry is looked at itself
  /// (one fstatat) only for a link, an entry of unknown type, or a wanted
  /// write bit.
  DosError Visit(const std::string& path, bool write_bits,
                 const std::function<void(const HostEntry&)>& visit) override;
  /// With `exact_mode`, an fchmod only where the umask takes some of the
  /// bits, or where the directory's default ACL (which then stands in for
  /// the umask) may.
  DosError CreateNew(const std::string& path, unsigned mode, bool exact_mode,
                     FileHandle* handle) override;
  /// fchown, only where the file does not have that owner and group yet:
  /// every file made in one directory gets the same ones (the process's
  /// user, and its group or the directory's), which the first made there
  /// tells by one fstat.
  DosError GiveOwner(FileHandle handle, const std::string& path,
                     const FileOwner& owner) override;
  /// An open without O_TRUNC that follows no link and waits for no FIFO,
  /// and an fstat of what it opened: one name (no other hard link, which
  /// would be written too) and the owner and group asked for.
  DosError OpenInPlace(const std::string& path, const std::optional<FileOwner>& owner,
                       FileHandle* handle) override;
  /// ftruncate.
  DosError CutTo(FileHandle handle, std::uint64_t size) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  /// An absolute path stands as it is; a relative one follows the current
  /// directory as getcwd gives it.
  DosError FullPath(const std::string& path, std::string* full) override;
  /// strerror of the last error value a failing call met.
  std::string FailureReason() override;
  /// faccessat with the effective ids: the file's modes, its ACL and a
  /// read-only mount all count, as they would for an open for writing.
  /// Stat spares it (shown_writable) for a file of this user's own that
  /// its owner's write bit lets it write, neither immutable nor append
  /// only, on the mount of its directory where the bits alone decide: an
  /// ACL never takes from a file's owner what those bits give.
  DosError CheckWritable(const std::string& path) override;
  /// Tried: a file without a name (O_TMPFILE) made in the directory and
  /// dropped, with the effective ids and capabilities, as the run's own
  /// files are made; where the file system has no such files, faccessat
  /// with the effective ids.
  DosError CheckCanWriteIn(const std::string& path) override;
  /// The device and inode of the directory as the run holds it.
  DosError Identify(const std::string& path, FileIdentity* identity) override;
  /// fdatasync of each descriptor, the write-back of all of them started
  /// first.
  DosError SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) override;
  /// fstat of the descriptor against lstat of the path: the same device
  /// and inode. In a directory of this user's own that no one else may
  /// write in, where the bits decide, nobody but this user (or root, who
  /// could as well change the file after the look) can have put anything
  /// in the file's place: nothing is looked at there.
  DosError CheckSameFile(FileHandle handle, const std::string& path) override;
  /// fsync of the directory as the run holds it.
  DosError SyncDirectory(const std::string& path) override;
  /// A record lock (fcntl F_SETLK) on a descriptor kept open until the
  /// process ends: no other descriptor of the file is ever opened, as
  /// closing one would let go of the lock; F_GETLK names the holder. A new
  /// lock file is the directory's owner's and group's, read and write for
  /// its owner, and for the group and others as far as the directory lets
  /// them write (0755: 0644, 0775: 0664, 1777: 0666). Where the file cannot
  /// be made or opened for want of rights, CheckCanWriteIn tells whether
  /// this process writes in the directory at all.
  DosError TryLockFile(const std::string& path, const std::string& staging,
                       LockTry* result) override;
  /// The process id.
  std::string UniqueNamePart() override;

 private:
  // A directory that files are made, renamed, removed or locked in, held
  // open from the first such call (or its sync) to the end of the run: each
  // call names the file in it, with no walk of the whole path, and every
  // call of the run finds the same directory even when its path comes to
  // name another. A lookup or a listing goes through the directory when it
  // is held, and by the whole path otherwise: a directory the run only
  // looks in (the current one, the BasePath) takes no descriptor for good,
  // as a board under the lowest limit of open files has none to spare.
  // `fd` is AT_FDCWD where the directory could not be opened: the calls
  // then take the whole path, as they would without it.
  static constexpr int kNotHeld = -100;  // AT_FDCWD, checked where it is known
  struct HeldDirectory {
    HeldDirectory(std::string path_, int fd_) : path(std::move(path_)), fd(fd_) {}
    std::string path;
    int fd;
    bool readable = false;  // open for reading, so that it can be synced
    // What the directory's own look tells of the files in it, looked at
    // once: whether the permission bits alone decide who may write there
    // (a local file system that keeps them, mounted for writing), on which
    // mount, and whether nobody but this user can change its entries.
    bool facts_known = false;
    bool bits_decide = false;
    std::uint64_t mount = 0;
    bool private_entries = false;
    std::optional<bool> default_acl;
    // The owner and group a file made here gets, once one was made.
    std::optional<FileOwner> made_owner;
  };
  // The held directory of `path`'s last component; `*name` is what the
  // call names in it (the whole path where none is held).
  // `hold`: opened and held when it is not yet; otherwise one not held.
  HeldDirectory& DirectoryOf(const std::string& path, const char** name, bool hold = true);
  HeldDirectory& Held(std::string_view directory, bool hold = true);
  void LearnFacts(HeldDirectory& directory);

  // The buffer a directory's reading goes through, kept from one to the
  // next; none while a reading has it.
  static constexpr std::size_t kListingBufferWords = 32768 / sizeof(std::uint64_t);
  std::unique_ptr<std::uint64_t[]> listing_buffer_;
  std::vector<int> locked_files_;
  std::optional<unsigned> umask_;  // read once: no other thread changes it
  std::optional<unsigned> euid_;   // likewise: the process has no set-user-id
  std::deque<HeldDirectory> held_;  // a deque: a reference stays good as it grows
  HeldDirectory* last_held_ = nullptr;
  HeldDirectory unheld_{std::string(), kNotHeld};  // one not held for now
};

}  // namespace morvelti::host
