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

  DosError OpenRead(const std::string& path, FileHandle* handle) override;
  DosError OpenReadPlainFile(const std::string& path, FileHandle* handle) override;
  std::string FailureReason() override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size,
           std::size_t* got) override;
  DosError Write(FileHandle handle, const char* data, std::size_t size,
            std::size_t* written) override;
  DosError Close(FileHandle handle) override;
  DosError Stat(const std::string& path, HostStat* stat) override;
  DosError ListDirectory(const std::string& path,
                    std::vector<HostEntry>* entries) override;
  /// Creates the file with ordinary attributes; `mode` has no meaning here.
  DosError CreateNew(const std::string& path, unsigned mode,
                FileHandle* handle) override;
  /// Gives the open file the attribute word `mode` (as HostStat::mode).
  DosError SetMode(FileHandle handle, unsigned mode) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  /// As GetFullPathNameW completes it, with the drive and the current
  /// directory of the process (or of that drive).
  DosError FullPath(const std::string& path, std::string* full) override;
  /// Opens the file for writing without sharing, and closes it again.
  DosError CheckWritable(const std::string& path) override;
  /// LockFileEx on a handle kept open until the process ends; the system
  /// lets go of it then, however the process ends. A file this object has
  /// locked already, by another path, is taken (locks are the handle's).
  DosError TryLockFile(const std::string& path, bool* taken) override;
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
