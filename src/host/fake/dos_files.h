#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"
#include "host/dos_file_system.h"

namespace morvelti::host {

// An in-memory DOS file system at the seam the core calls, for the tests
// of what the core does above it. Paths are DOS paths taken as written,
// without regard to case and with "/" as good as "\"; a directory's files
// are those whose path starts with it and a backslash. Every entry is a
// directory or a plain file. Any call can be made to fail with any DOS
// error, and the disk can be given a size.
class FakeDosFiles final : public DosFileSystem {
 public:
  // kDurableNames: an install making the new names of a directory durable;
  // its path is the directory as the caller named the files put there.
  enum class Call { kOpen, kRead, kClose, kAttributes, kCount, kComplete, kBegin, kWrite,
                    kInstall, kAbandon, kLock, kDurableNames };

  struct File {
    std::string data;
    std::uint8_t attributes = 0;  // 0x10: a directory
  };

  /// A directory, with `attributes` besides the directory bit.
  void AddDirectory(std::string_view path, std::uint8_t attributes = 0);
  void AddFile(std::string_view path, std::string data, std::uint8_t attributes = 0);
  std::optional<File> Find(std::string_view path) const;
  /// Every path on the disk, sorted, as the fake keeps it: in upper case,
  /// "\" between names.
  std::vector<std::string> Names() const;
  /// The next calls of `call` whose path contains `path_part` (any path when
  /// empty) fail with `error`, after `skip` such calls have succeeded. For
  /// kRead and kClose the path is that of the open file, for kWrite and
  /// kInstall the target's.
  void Fail(Call call, DosError error, std::string path_part = {}, int skip = 0);
  /// How many calls of `call` were made, the failed ones among them.
  int Count(Call call) const;
  /// The disk takes this many more bytes; then writes are short.
  void SetFreeSpace(std::size_t bytes) { free_space_ = bytes; }
  /// At most this many temporary files may be open, a search counting as
  /// one while it lists; then a begin or a search gives 4.
  void SetHandles(std::size_t handles) { handles_ = handles; }
  /// The next `tries` locks find the lock of the area directory at index
  /// `directory` held by another process, `holder` (0: one not named).
  void HoldLockElsewhere(int tries, std::size_t directory = 0, long holder = 0) {
    lock_busy_ = tries;
    busy_directory_ = directory;
    lock_holder_ = holder;
  }
  /// Describe gives `reason` for `path` whatever the error, as a host gives
  /// its own words for a path that names nothing there (a drive it lacks).
  void Explain(std::string_view path, std::string reason) {
    explained_[Key(path)] = std::move(reason);
  }
  /// The directory CompletePath completes paths with, drive and root
  /// included ("C:\EZY"); without one, paths stay as written.
  void SetCurrentDirectory(std::string_view directory);
  /// The calls that change what is on the disk, in order: "begin P",
  /// "install P Q ..." (a batch of files), "abandon P", "lock D" (for
  /// each directory, in their order, once all are taken).
  const std::vector<std::string>& Log() const { return log_; }
  /// How many temporary files are open.
  std::size_t OpenTemporaries() const { return open_temporaries_; }
  /// How many handles of OpenRead are open.
  std::size_t OpenHandles() const { return open_.size(); }

  DosError OpenRead(std::string_view path, bool plain_only, FileHandle* handle) override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) override;
  DosError Close(FileHandle handle) override;
  DosError GetAttributes(std::string_view path, std::uint8_t* attributes) override;
  std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                           DosError* error) override;
  DosError CompletePath(std::string_view path, std::string* completed) override;
  DosError BeginReplace(std::string_view path, Replacement* replacement) override;
  DosError Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) override;
  DosError Install(std::span<Replacement> batch, bool durable_names,
              InstallFailure* failure) override;
  void Abandon(Replacement& replacement) override;
  /// A failure set for kLock matches each directory in turn.
  DosError Lock(std::span<const std::string> directories, BoardLock* lock) override;
  /// No host path; "DOS error N" as the reason.
  FileFacts Describe(std::string_view path, DosError dos_error) override;

 private:
  struct Failure {
    Call call;
    DosError error;
    std::string path_part;
    int skip;
  };
  static std::string Key(std::string_view path);
  // Whether the key names a directory: one of the disk's, or the top,
  // where paths without a directory part are.
  bool IsDirectory(const std::string& key) const;
  // 0 where the directory part of `key` is a directory, else 3.
  DosError DirectoryOf(const std::string& key) const;
  DosError Injected(Call call, std::string_view path);

  std::map<std::string, File> files_;  // by Key
  std::map<FileHandle, std::pair<std::string, std::size_t>> open_;  // key, offset
  std::map<std::string, std::string> written_;  // temporary key -> its bytes
  std::vector<Failure> failures_;
  std::map<Call, int> counts_;
  std::vector<std::string> log_;
  // The directories renamed into since the last install that made their
  // names durable: key -> the directory as the caller named it.
  std::map<std::string, std::string> renamed_into_;
  std::optional<std::size_t> free_space_;
  std::optional<std::size_t> handles_;
  int lock_busy_ = 0;
  std::map<std::string, std::string> explained_;  // by Key
  std::size_t busy_directory_ = 0;
  long lock_holder_ = 0;
  std::string current_drive_;  // "C:", empty for none
  std::string current_below_;  // the current directory below the root
  std::size_t open_temporaries_ = 0;
  FileHandle next_handle_ = 5;
  unsigned temporaries_made_ = 0;
};

}  // namespace morvelti::host
