#pragma once

#include <vector>

#include "host/host_files.h"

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

  int OpenRead(const std::string& path, FileHandle* handle) override;
  int OpenReadPlainFile(const std::string& path, FileHandle* handle) override;
  std::string FailureReason() override;
  int Read(FileHandle handle, char* buffer, std::size_t size,
           std::size_t* got) override;
  int Write(FileHandle handle, const char* data, std::size_t size,
            std::size_t* written) override;
  int Close(FileHandle handle) override;
  int Stat(const std::string& path, HostStat* stat) override;
  int ListDirectory(const std::string& path,
                    std::vector<HostEntry>* entries) override;
  /// Creates the file with ordinary attributes; `mode` has no meaning here.
  int CreateNew(const std::string& path, unsigned mode,
                FileHandle* handle) override;
  /// Gives the open file the attribute word `mode` (as HostStat::mode).
  int SetMode(FileHandle handle, unsigned mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  /// As GetFullPathNameW completes it, with the drive and the current
  /// directory of the process (or of that drive).
  int FullPath(const std::string& path, std::string* full) override;
  /// Opens the file for writing without sharing, and closes it again.
  int CheckWritable(const std::string& path) override;
  /// LockFileEx on a handle kept open until the process ends; the system
  /// lets go of it then, however the process ends. A file this object has
  /// locked already, by another path, is taken (locks are the handle's).
  int TryLockFile(const std::string& path, bool* taken) override;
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

// What a Win32 call was doing when it failed, where that decides the DOS
// error: a full disk is a short write while writing data, no room for an
// entry while creating one.
enum class Win32Call { kCreate, kWrite, kOther };

// The DOS error number for the Win32 error `error` in `call`;
// kWin32ShortWrite for a write that must be reported as a short write.
int DosErrorFromWin32(unsigned long error, Win32Call call);

inline constexpr int kWin32ShortWrite = -1;

}  // namespace morvelti::host
