#pragma once

// src/host/fake: the tests' doubles of the host seams, in memory, each
// able to fail any call.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/posix_win32/host_files.h"

namespace morvelti::host {

// An in-memory HostFiles for tests. Relative paths live under the current
// directory "" and absolute ones under "/". Any call can be made to fail
// with any DOS error, and the disk can be given a size.
class FakeHostFiles final : public HostFiles {
 public:
  // kList is Visit, kSync SyncFiles and kLock TryLockFile; the others are
  // named as their calls.
  enum class Call { kOpenRead, kRead, kWrite, kClose, kStat, kList, kCreate,
                    kRename, kRemove, kCheckWritable, kCheckCanWriteIn,
                    kSync, kSyncDirectory, kLock, kCheckSameFile, kFullPath,
                    kGiveOwner, kOpenInPlace, kCutTo };

  struct Node {
    EntryKind kind = EntryKind::kFile;
    std::string data;
    unsigned mode = 0644;
    std::optional<std::uint8_t> dos_attributes;  // a host that keeps them
    std::string short_name;
    unsigned long serial = 0;  // which file this is, as an inode number tells
    std::optional<FileOwner> owner;  // on a host whose files have one
  };

  FakeHostFiles();

  void AddDirectory(const std::string& path, unsigned mode = 0755);
  void AddFile(const std::string& path, std::string data, unsigned mode = 0644);
  void AddDevice(const std::string& path);
  /// Gives an existing entry the attribute word and 8.3 alias a host such
  /// as Windows keeps.
  void SetDosView(const std::string& path, std::uint8_t attributes,
                  std::string short_name = {});
  /// Gives an existing entry an owner and group, as a POSIX host keeps them.
  void SetOwner(const std::string& path, FileOwner owner);
  std::optional<Node> Find(const std::string& path) const;
  std::vector<std::string> Names() const;  // every path, sorted

  /// The next calls of `call` whose path contains `path_part` (any path when
  /// empty) fail with `error`, after `skip` matching calls have succeeded.
  /// For kRead/kWrite/kClose the path is that of the open file.
  void Fail(Call call, DosError error, std::string path_part = {}, int skip = 0);
  /// The disk takes this many more bytes; then writes are short. A write
  /// over a file's own bytes takes none.
  void SetFreeSpace(std::size_t bytes) { free_space_ = bytes; }
  int Count(Call call) const;
  int OpenHandles() const { return static_cast<int>(open_.size()); }
  /// The calls that change or secure what is on the disk, in order:
  /// "create P", "rename P -> Q", "remove P", "sync P Q ...", "syncdir P",
  /// "lock P" (only when taken), "own P U:G" (an owner given),
  /// "open in place P", "cut P N".
  const std::vector<std::string>& Log() const { return log_; }
  /// The next `tries` lock attempts find the lock held by another process,
  /// `holder` (0: one the host does not name).
  void HoldLockElsewhere(int tries, long holder = 0) {
    lock_busy_ = tries;
    lock_holder_ = holder;
  }
  /// Makes `path` name the same directory as `other` for Identify, as a
  /// second name (a link) of it would.
  void SameDirectoryAs(const std::string& path, const std::string& other);

  /// What FullPath takes for the current directory; only its text matters.
  std::string current_directory = "/";
  /// What FailureReason gives: none, by default, as a host without words
  /// for its errors, which DosFiles then names by their numbers.
  std::string failure_reason;
  /// The owner and group of the files CreateNew makes: none, by default, as
  /// a host whose files have no owner.
  std::optional<FileOwner> process_owner;
  /// Whether GiveOwner gives any owner and group, as for root; otherwise it
  /// refuses every one a file does not have already.
  bool gives_owners = false;

  DosError OpenRead(const std::string& path, bool plain_only, FileHandle* handle) override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size,
                std::size_t* got) override;
  DosError Write(FileHandle handle, const char* data, std::size_t size,
                 std::size_t* written) override;
  DosError Close(FileHandle handle) override;
  DosError Stat(const std::string& path, HostStat* stat) override;
  /// The entries as they stand when the visit starts, so that one may be
  /// removed during it; without `write_bits` every entry is writable, as
  /// the write bit is not looked up.
  DosError Visit(const std::string& path, bool write_bits,
                 const std::function<void(const HostEntry&)>& visit) override;
  /// The umask is 022.
  DosError CreateNew(const std::string& path, unsigned mode, bool exact_mode,
                     FileHandle* handle) override;
  DosError GiveOwner(FileHandle handle, const std::string& path,
                     const FileOwner& owner) override;
  /// A plain file with its owner's write bit, whose owner is `owner`; it is
  /// written from its start, over its bytes.
  DosError OpenInPlace(const std::string& path, const std::optional<FileOwner>& owner,
                       FileHandle* handle) override;
  DosError CutTo(FileHandle handle, std::uint64_t size) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  /// current_directory, then "/" and `path` unless it is absolute.
  DosError FullPath(const std::string& path, std::string* full) override;
  std::string FailureReason() override { return failure_reason; }
  DosError CheckWritable(const std::string& path) override;
  DosError CheckCanWriteIn(const std::string& path) override;
  DosError SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) override;
  /// The same file when the entry at `path` is the one the handle was
  /// opened on, as an inode number tells.
  DosError CheckSameFile(FileHandle handle, const std::string& path) override;
  DosError SyncDirectory(const std::string& path) override;
  /// Node serials as indexes, on one volume.
  DosError Identify(const std::string& path, FileIdentity* identity) override;
  /// A missing file is made at once; where CheckCanWriteIn is made to fail
  /// for the file's directory, none is needed.
  DosError TryLockFile(const std::string& path, const std::string& staging,
                       LockTry* result) override;
  std::string UniqueNamePart() override { return "77"; }

 private:
  struct Failure {
    Call call;
    DosError error;
    std::string path_part;
    int skip;
  };
  struct Open {
    std::string path;
    std::size_t position = 0;
    bool writing = false;
    unsigned long serial = 0;  // of the file opened
  };
  static std::string Normal(const std::string& path);
  static std::string Parent(const std::string& path);
  DosError Injected(Call call, const std::string& path);
  DosError Missing(const std::string& path) const;

  std::map<std::string, Node> nodes_;
  std::map<FileHandle, Open> open_;
  std::vector<Failure> failures_;
  std::map<Call, int> counts_;
  std::optional<std::size_t> free_space_;
  FileHandle next_handle_ = 3;
  std::vector<std::string> log_;
  int lock_busy_ = 0;
  long lock_holder_ = 0;
};

}  // namespace morvelti::host
