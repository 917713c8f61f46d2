#pragma once

// src/host/posix: the POSIX host: its files, terminal, keys, signals and
// process.

#include <optional>
#include <string>
#include <unordered_map>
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

  int OpenRead(const std::string& path, FileHandle* handle) override;
  int OpenReadPlainFile(const std::string& path, FileHandle* handle) override;
  int Read(FileHandle handle, char* buffer, std::size_t size,
           std::size_t* got) override;
  int Write(FileHandle handle, const char* data, std::size_t size,
            std::size_t* written) override;
  int Close(FileHandle handle) override;
  int Stat(const std::string& path, HostStat* stat) override;
  int ListDirectory(const std::string& path,
                    std::vector<HostEntry>* entries) override;
  int CreateNew(const std::string& path, unsigned mode,
                FileHandle* handle) override;
  int SetMode(FileHandle handle, unsigned mode) override;
  /// The fchmod only where the umask takes some of the bits, or where the
  /// directory's default ACL (which then stands in for the umask) may.
  int CreateNewWithMode(const std::string& path, unsigned mode, FileHandle* handle) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  /// An absolute path stands as it is; a relative one follows the current
  /// directory as getcwd gives it.
  int FullPath(const std::string& path, std::string* full) override;
  int ListKinds(const std::string& path, std::vector<HostEntry>* entries) override;
  int VisitKinds(const std::string& path,
                 const std::function<void(const HostEntry&)>& visit) override;
  /// faccessat with the effective ids: the file's modes, its ACL and a
  /// read-only mount all count, as they would for an open for writing.
  int CheckWritable(const std::string& path) override;
  int SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) override;
  /// fstat of the descriptor against lstat of the path: the same device
  /// and inode.
  int CheckSameFile(FileHandle handle, const std::string& path) override;
  int SyncDirectory(const std::string& path) override;
  /// A record lock (fcntl F_SETLK) on a descriptor kept open until the
  /// process ends: no other descriptor of the file is ever opened, as
  /// closing one would let go of the lock.
  int TryLockFile(const std::string& path, bool* taken) override;
  std::string UniqueNamePart() override;
  int CheckCanWriteIn(const std::string& path) override;
  std::string FailureReason() override;

 private:
  int List(const std::string& path, std::vector<HostEntry>* entries, bool write_bits);
  int Visit(const std::string& path, bool write_bits,
            const std::function<void(const HostEntry&)>& visit);

  std::vector<int> locked_files_;
  std::optional<unsigned> umask_;  // read once: no other thread changes it
  std::unordered_map<std::string, bool> default_acl_;  // by directory
};

}  // namespace morvelti::host
