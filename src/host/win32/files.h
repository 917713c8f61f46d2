#pragma once

// src/host/win32: the Windows host: its files, console, keys and process.

#include <vector>

#include "host/posix_win32/host_files.h"

namespace morvelti::host {

// HostFiles on the Win32 file API. Host paths are code page 437 bytes, as
// a DOS program on this machine would pass them; drive letters and both
// separators are Windows's own. The attribute word is the volume's own,
// and `mode` carries it from an old file to its replacement.
class Win32HostFiles final : public HostFiles {
 public:
  Win32HostFiles() = default;
  ~Win32HostFiles() override;
  Win32HostFiles(const Win32HostFiles&) = delete;
  Win32HostFiles& operator=(const Win32HostFiles&) = delete;

  /// With `plain_only`, a device or a pipe (no file on a disk) is closed
  /// again and refused.
  DosError OpenRead(const std::string& path, bool plain_only, FileHandle* handle) override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size,
                std::size_t* got) override;
  DosError Write(FileHandle handle, const char* data, std::size_t size,
                 std::size_t* written) override;
  DosError Close(FileHandle handle) override;
  DosError Stat(const std::string& path, HostStat* stat) override;
  /// FindFirstFileExW and FindNextFileW, which give every entry's
  /// attributes (its write bit among them) and 8.3 alias with its name:
  /// `write_bits` spares nothing here.
  DosError Visit(const std::string& path, bool write_bits,
                 const std::function<void(const HostEntry&)>& visit) override;
  /// Creates the file with ordinary attributes, or with `exact_mode` gives
  /// it the attribute word `mode` (as HostStat::mode); without it `mode`
  /// has no meaning here.
  DosError CreateNew(const std::string& path, unsigned mode, bool exact_mode,
                     FileHandle* handle) override;
  /// Always 0: a Windows file has no owner and group of this kind (HostStat
  /// has none here), so none is ever asked for; its owner is its security
  /// descriptor's, which a new file takes from its directory.
  DosError GiveOwner(FileHandle handle, const std::string& path,
                     const FileOwner& owner) override;
  /// Opens the file for writing, shared with no one, as CreateNew does; a
  /// link (a reparse point), a file with another name, a device or a
  /// directory is closed again and refused.
  DosError OpenInPlace(const std::string& path, const std::optional<FileOwner>& owner,
                       FileHandle* handle) override;
  /// Sets the end of the file.
  DosError CutTo(FileHandle handle, std::uint64_t size) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  /// As GetFullPathNameW completes it, with the drive and the current
  /// directory of the process (or of that drive).
  DosError FullPath(const std::string& path, std::string* full) override;
  /// The system's message for the last error a failing call met.
  std::string FailureReason() override;
  /// Opens the file for writing without sharing, and closes it again.
  DosError CheckWritable(const std::string& path) override;
  /// Always 0: who may create files in a directory is its ACL's to say,
  /// which Windows tells only to the creation itself.
  DosError CheckCanWriteIn(const std::string& path) override;
  /// FlushFileBuffers on each handle: Windows writes a file's data back
  /// when it pleases, and a rename may reach the disk before it.
  DosError SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) override;
  /// Always 0: a file this object opens shares no deletion, so nothing
  /// can rename or remove its name, or put another file there, while it
  /// is open.
  DosError CheckSameFile(FileHandle handle, const std::string& path) override;
  /// Always 0: Windows has no call that makes the entries of one directory
  /// durable; NTFS keeps them in its journal, which it writes back itself.
  DosError SyncDirectory(const std::string& path) override;
  /// LockFileEx on a handle kept open until the process ends; the system
  /// lets go of it then, however the process ends. A file this object has
  /// locked already, by another path, is taken (locks are the handle's).
  /// A new lock file is made where the name is free, with the rights the
  /// directory's inheritable entries give it, and open to everyone only
  /// where the directory lets everyone make files; `staging` is only tried,
  /// and dropped at once, to tell whether this process may make files in a
  /// directory whose lock file it may not open. A reparse point at the
  /// name, or a file that the name leads to elsewhere, is refused.
  DosError TryLockFile(const std::string& path, const std::string& staging,
                       LockTry* result) override;
  /// The volume's serial number and the file index.
  DosError Identify(const std::string& path, FileIdentity* identity) override;
  /// The process id.
  std::string UniqueNamePart() override;

 private:
  FileHandle Keep(void* win32_handle);
  void* HandleOf(FileHandle handle) const;

  std::vector<void*> handles_;  // by FileHandle; nullptr where closed
  struct HeldLock {
    void* handle;
    unsigned long volume, index_high, index_low;  // which file it is
  };
  std::vector<HeldLock> locks_;
};

}  // namespace morvelti::host
