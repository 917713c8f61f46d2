#pragma once

// The DOS view for hosts that emulate DOS (POSIX, Windows): DOS paths,
// drive letters, 8.3 names, attributes and directory search built over the
// host's own file system. A native DOS host asks DOS itself instead.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/dos_emulation/drive_table.h"
#include "host/dos_file_system.h"
#include "host/host_files.h"

namespace morvelti::host {

// A directory entry as DOS shows it: an 8.3 name and its attribute word.
struct DosEntry {
  std::string name;
  std::uint8_t attributes = 0;
};

// The DOS view of the host file system: DOS paths (optional drive letter,
// "\" or "/" between components, names without regard to case) on top of
// HostFiles. Every call returns 0 or a DOS error number.
//
// Each directory is listed at most once for name lookups; the listing is
// kept current with the files this object creates.
class DosFiles final : public DosFileSystem {
 public:
  DosFiles(HostFiles& host, DriveTable drives);

  /// Opens an existing file for reading.
  int OpenRead(std::string_view path, FileHandle* handle) override;
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) override;
  int Close(FileHandle handle) override;

  /// The attribute word of what `path` names, without opening it.
  int GetAttributes(std::string_view path, std::uint8_t* attributes) override;

  /// A fresh listing of a directory ("" for the current one): "." and "..",
  /// then every host entry that has an 8.3 form.
  int ListEntries(std::string_view directory, std::vector<DosEntry>* entries);

  /// Matches the listing of the pattern's directory by the 8.3 rules.
  std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                           int* error) override;

  /// Starts writing the file at `path` under a temporary name in its
  /// directory. An existing directory, read-only file or device of that
  /// name gives 5 (access denied) and is left alone.
  int BeginReplace(std::string_view path, Replacement* replacement) override;
  int WriteReplacement(Replacement& replacement, const char* data,
                       std::size_t size, std::size_t* written) override;
  /// Closes the temporary file and renames it over the target. On failure
  /// the temporary file is removed and the target is as it was.
  int CommitReplacement(Replacement& replacement) override;
  /// Closes and removes the temporary file; the target is as it was.
  void AbandonReplacement(Replacement& replacement) override;

  /// The current directory is the host's: on a drive of the table whose
  /// directory holds it, that drive, a colon and the directory below the
  /// drive's; otherwise the host's current directory as it stands. A host
  /// with drive letters of its own completes the path itself.
  int CompletePath(std::string_view path, std::string* completed) override;
  std::string FailureReason(int dos_error) override;

  /// The host path for a DOS path; 3 when its drive does not exist or the
  /// path is malformed.
  int ToHostPath(std::string_view path, std::string* host_path);

 private:
  struct Listing {
    bool ok = false;
    std::unordered_set<std::string> exact;
    std::unordered_map<std::string, std::string> by_folded_name;
    void Add(const std::string& name);
  };
  const Listing& ListingOf(const std::string& host_directory);
  std::string LookUp(const std::string& host_directory, std::string_view name);
  void Remember(const std::string& host_path);

  HostFiles& host_;
  DriveTable drives_;
  std::unordered_map<std::string, Listing> listings_;
};

}  // namespace morvelti::host
