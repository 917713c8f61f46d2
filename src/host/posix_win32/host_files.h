#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/dos_file_system.h"

namespace morvelti::host {

// What a host path names, with symbolic links followed.
enum class EntryKind { kFile, kDirectory, kOther };

// Who a file belongs to, on a host whose files have an owner and a group
// (POSIX: the user and group ids).
struct FileOwner {
  unsigned user = 0;
  unsigned group = 0;
  friend bool operator==(const FileOwner&, const FileOwner&) = default;
};

struct HostStat {
  EntryKind kind = EntryKind::kFile;
  unsigned mode = 0;           // what a replacement carries over (POSIX: 0777 bits)
  bool owner_writable = true;  // may be written (POSIX: owner write bit)
  // The look itself shows that CheckWritable would give 0 for this file,
  // so that it need not be asked; false says nothing.
  bool shown_writable = false;
  // The DOS attribute word, on a host that keeps one; otherwise it is
  // made from the kind, the name and the write bit.
  std::optional<std::uint8_t> dos_attributes;
  // Its owner and group, on a host whose files have them: what a
  // replacement must have too.
  std::optional<FileOwner> owner;
};

struct HostEntry {
  std::string name;  // host bytes, never "." or ".."
  EntryKind kind = EntryKind::kFile;
  bool owner_writable = true;
  std::optional<std::uint8_t> dos_attributes;  // as in HostStat
  std::string short_name;  // the volume's 8.3 alias of a long name, if any
};

// Which file or directory a host path names, links followed: every path of
// one directory gives the same identity. POSIX: the device and the inode;
// Windows: the volume's serial number and the file index.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a try of a lock found.
struct LockTry {
  enum class Outcome {
    kTaken,      // this process holds it now
    kHeld,       // another process holds it
    kNotNeeded,  // this process may not make files in the directory: it writes nothing there
  };
  Outcome outcome = Outcome::kHeld;
  long holder = 0;  // for kHeld, the holder's process id where the host tells it; else 0
};

// The host file system as the rest of the program sees it. Paths are host
// paths (bytes, "/" as separator). Every call returns 0 or a DOS error
// number (host/dos_error.h); host error values never pass this interface.
// Every host implements every call: what is the same on all of them is
// built above this seam (dos_files.h and the functions below).
//
// The lock of TryLockFile is a byte-range lock that POSIX record locks
// (fcntl) and Windows's LockFileEx both honour, so that runs on different
// hosts over one disk (Wine, a Samba share) exclude each other; the file
// it is taken on is left for good, open to those who may make files in its
// directory and to no one else, so that any run that writes there can lock
// it, and the host lets go of the lock by itself when the process ends, in
// whatever way.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  /// Opens an existing file for reading; a directory gives 5 (access denied), and with
  /// `plain_only` so does anything but a plain file (a device, a FIFO), which is not opened.
  virtual DosError OpenRead(const std::string& path, bool plain_only, FileHandle* handle) = 0;
  /// Reads up to `size` bytes; `*got` is 0 at the end of the file, and also when a break
  /// request arrives while the read waits for data (a pipe, a device), which the caller takes.
  virtual DosError Read(FileHandle handle, char* buffer, std::size_t size,
                        std::size_t* got) = 0;
  /// Writes `size` bytes; a full disk is not an error but a `*written` short of `size`.
  virtual DosError Write(FileHandle handle, const char* data, std::size_t size,
                         std::size_t* written) = 0;
  /// Closes a handle of OpenRead, CreateNew or OpenInPlace.
  virtual DosError Close(FileHandle handle) = 0;

  /// What `path` names, links followed; missing: 2 (a dangling link too), or 3 when a
  /// directory on the way is missing.
  virtual DosError Stat(const std::string& path, HostStat* stat) = 0;
  /// Hands each entry of a directory to `visit` as it is read, none kept, links followed and
  /// dangling ones left out; `owner_writable` is looked up only with `write_bits` (else it
  /// may be true), and `visit` may remove the entry it is given.
  virtual DosError Visit(const std::string& path, bool write_bits,
                         const std::function<void(const HostEntry&)>& visit) = 0;

  /// Creates a file that must not exist yet, for writing, with the permission bits `mode`
  /// less the process's umask, or exactly `mode` with `exact_mode`; on failure nothing is left.
  virtual DosError CreateNew(const std::string& path, unsigned mode, bool exact_mode,
                             FileHandle* handle) = 0;
  /// Gives the file that CreateNew made at `path`, open at `handle`, the owner and group
  /// `owner`: 0 once it has them (at once where it has them already), or the error that
  /// refuses them (5 where this process may not give them), the file as it was.
  virtual DosError GiveOwner(FileHandle handle, const std::string& path,
                             const FileOwner& owner) = 0;
  /// Opens the existing file at `path` for writing over it from its start, nothing cut: only
  /// a plain file that is no link, has no other name and belongs to `owner` (where the host's
  /// files have one); anything else gives 5 and is not written.
  virtual DosError OpenInPlace(const std::string& path, const std::optional<FileOwner>& owner,
                               FileHandle* handle) = 0;
  /// Cuts the file open for writing at `handle` to its first `size` bytes.
  virtual DosError CutTo(FileHandle handle, std::uint64_t size) = 0;
  /// Renames `from` to `to`, replacing a file (or link) at `to` in one step.
  virtual DosError Rename(const std::string& from, const std::string& to) = 0;
  /// Removes a file.
  virtual DosError Remove(const std::string& path) = 0;

  /// `path` completed as the host completes a path with its current directory (and drive),
  /// "" giving that directory itself; nothing needs to exist, only the text is made.
  virtual DosError FullPath(const std::string& path, std::string* full) = 0;
  /// The host's own words for the error of the last call that failed, for a diagnostic;
  /// empty when it has none.
  virtual std::string FailureReason() = 0;

  /// Whether the existing file at `path` could be opened for writing now, shared with no one:
  /// 0, or the error that open gives (32 while another program holds it); nothing changes.
  virtual DosError CheckWritable(const std::string& path) = 0;
  /// Whether this process, with its effective rights, may create files in the directory at
  /// `path` and rename them there: 0, or the error that refuses it; no entry changes, and a host
  /// that cannot tell gives 0.
  virtual DosError CheckCanWriteIn(const std::string& path) = 0;
  /// Which directory (or file) `path` names, links followed.
  virtual DosError Identify(const std::string& path, FileIdentity* identity) = 0;

  /// Makes the data of the files open for writing at `handles` durable, all before it
  /// returns and through those handles alone; on an error `*failed` is the index of its file.
  virtual DosError SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) = 0;
  /// Whether `path` still names the file open at `handle`, nothing there opened or followed:
  /// 0; 2 when nothing is there; 5 when something else is (another file, a link, a FIFO);
  /// 0 too where nobody else can change that entry.
  virtual DosError CheckSameFile(FileHandle handle, const std::string& path) = 0;
  /// Makes the entries of a directory (names created, renamed, removed) durable.
  virtual DosError SyncDirectory(const std::string& path) = 0;

  /// Takes an exclusive lock on the first byte of the file at `path` until the process ends,
  /// without waiting. A missing file is made, with no more rights than its directory gives,
  /// where the host can under `staging` (a name of this process's own beside it) and only then
  /// under its own name;
  /// a directory where the file may neither be made nor opened, and that refuses this process's
  /// files, needs no lock. Anything but a plain file at `path` (a link, a FIFO, a directory)
  /// gives 5 and is neither used nor followed.
  virtual DosError TryLockFile(const std::string& path, const std::string& staging,
                               LockTry* result) = 0;
  /// A part of a file name that no other live process puts in its own temporary names.
  virtual std::string UniqueNamePart() = 0;
};

/// The entries Visit hands out, collected in `*entries`; none when it fails.
DosError ListDirectory(HostFiles& host, const std::string& path, bool write_bits,
                       std::vector<HostEntry>* entries);

}  // namespace morvelti::host
