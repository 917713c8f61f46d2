#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_file_system.h"

namespace morvelti::host {

// An in-memory DOS file system at the seam the core calls, for the tests
// of what the core does above it. Paths are DOS paths taken as written,
// without regard to case; a directory's files are those whose path starts
// with it and a backslash. Any call can be made to fail with any DOS
// error, and the disk can be given a size.
class FakeDosFiles final : public DosFileSystem {
 public:
  enum class Call { kOpen, kRead, kClose, kAttributes, kCount, kComplete, kBegin, kWrite,
                    kInstall, kAbandon, kLock };

  struct File {
    std::string data;
    std::uint8_t attributes = 0;  // 0x10: a directory
  };

  void AddDirectory(std::string_view path);
  void AddFile(std::string_view path, std::string data, std::uint8_t attributes = 0);
  std::optional<File> Find(std::string_view path) const;
  /// The next calls of `call` whose path contains `path_part` (any path when
  /// empty) fail with `error`, after `skip` such calls have succeeded.
  void Fail(Call call, DosError error, std::string path_part = {}, int skip = 0);
  /// The disk takes this many more bytes; then writes are short.
  void SetFreeSpace(std::size_t bytes) { free_space_ = bytes; }
  /// At most this many temporary files may be open; then a begin gives 4.
  void SetHandles(std::size_t handles) { handles_ = handles; }
  /// The calls that change what is on the disk, in order: "begin P",
  /// "install P Q ...", "abandon P", "lock D".
  const std::vector<std::string>& Log() const { return log_; }
  /// How many temporary files are open.
  std::size_t OpenTemporaries() const { return open_temporaries_; }

  DosError OpenRead(std::string_view path, bool plain_only, FileHandle* handle) override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) override;
  DosError Close(FileHandle handle) override;
  DosError GetAttributes(std::string_view path, std::uint8_t* attributes) override;
  std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                           DosError* error) override;
  /// The path as written: the fake has no current directory.
  DosError CompletePath(std::string_view path, std::string* completed) override;
  DosError BeginReplace(std::string_view path, Replacement* replacement) override;
  DosError Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) override;
  DosError Install(std::span<Replacement> batch, bool durable_names,
              InstallFailure* failure) override;
  void Abandon(Replacement& replacement) override;
  DosError Lock(std::string_view directory, bool* taken) override;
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
  DosError Injected(Call call, std::string_view path);

  std::map<std::string, File> files_;  // by Key
  std::map<FileHandle, std::pair<std::string, std::size_t>> open_;  // key, offset
  std::map<std::string, std::string> written_;  // temporary key -> its bytes
  std::vector<Failure> failures_;
  std::vector<std::string> log_;
  std::optional<std::size_t> free_space_;
  std::optional<std::size_t> handles_;
  std::size_t open_temporaries_ = 0;
  FileHandle next_handle_ = 5;
  unsigned temporaries_made_ = 0;
};

}  // namespace morvelti::host
