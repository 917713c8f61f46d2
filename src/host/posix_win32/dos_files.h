#pragma once

// src/host/posix_win32: the DOS view for hosts that emulate DOS (POSIX,
// Windows), and its seam to their own files (host_files.h): DOS paths,
// drive letters, 8.3 names, attributes and directory search built over the
// host's own file system. A native DOS host asks DOS itself instead.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dos_file_system.h"
#include "host/posix_win32/dos_names.h"
#include "host/posix_win32/drive_table.h"
#include "host/posix_win32/host_files.h"

namespace morvelti::host {

// The DOS view of the host file system: DOS paths (optional drive letter,
// "\" or "/" between components, names without regard to case) on top of
// HostFiles. Every call returns 0 or a DOS error number.
//
// A path finds what DOS would find. Without a drive letter it is on the
// current drive, and "C:NAME" is in drive C's current directory: on a host
// with drive letters of its own the host keeps both; otherwise the current
// drive is the drive of the table whose directory holds the host's current
// directory, the current directory is its place there, and every other
// drive's current directory is its root. A name that DOS refuses (one with
// a byte of IsForbiddenNameByte, a wildcard among them) is not found, even
// where the host has an entry of that name.
//
// A name is looked up exactly first, with one look at the whole path; a
// directory is listed only when a name in it is missing under its exact
// spelling, at most once until ForgetListings, and the listing is kept
// current with the files this object creates.
class DosFiles final : public DosFileSystem {
 public:
  DosFiles(HostFiles& host, DriveTable drives);

  DosError OpenRead(std::string_view path, bool plain_only, FileHandle* handle) override;
  DosError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) override;
  DosError Close(FileHandle handle) override;
  DosError GetAttributes(std::string_view path, std::uint8_t* attributes) override;
  /// Matches the names of the pattern's directory by the 8.3 rules, as they
  /// are read, none kept. The first search of a directory this process
  /// locked removes in the same reading the temporary files that runs which
  /// ended left there. A search of a directory lets go of what was kept to
  /// look names up in the others.
  std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                           DosError* error) override;
  /// The current directory is the host's: on a drive of the table whose
  /// directory holds it, that drive, a colon and the directory below the
  /// drive's; otherwise the host's current directory as it stands. A host
  /// with drive letters of its own completes the path itself.
  DosError CompletePath(std::string_view path, std::string* completed) override;

  /// Starts writing the file at `path` under a temporary name of its own in
  /// its directory, hidden from the 8.3 view, with the old file's
  /// permission bits, owner and group. Where the host may not give the
  /// temporary file that owner and group, the old file is opened to be
  /// written over in place (HostFiles::OpenInPlace), with the temporary
  /// file removed. A file this process may not write, or one another
  /// program holds, gives what an open of it would.
  DosError BeginReplace(std::string_view path, Replacement* replacement) override;
  DosError Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) override;
  /// Every file written in place cut to the length written, then the data
  /// of every file made durable through the handle it was written with,
  /// then each temporary file renamed over its target in order (one
  /// written in place is closed), then, with `durable_names`, the
  /// directories they went into made durable. A temporary name that no
  /// longer holds the file written (renamed away, or something else put
  /// there) is not renamed: that file fails with 5.
  DosError Install(std::span<Replacement> batch, bool durable_names,
              InstallFailure* failure) override;
  void Abandon(Replacement& replacement) override;
  /// Takes the host's lock on the file .morvelti-lock in each directory,
  /// made there when missing and left for the next run, in the order of
  /// the directories' identities (HostFiles::Identify: the file index,
  /// then the volume), each directory once. A directory this process
  /// cannot write in (missing, not reached, one where it may not make
  /// files) needs no lock: it counts as taken.
  DosError Lock(std::span<const std::string> directories, BoardLock* lock) override;
  /// For a header file BeginReplace refused by what it found (read-only, a
  /// directory), that finding is the reason. A path on a drive that the
  /// drive table lacks has that for its reason, also with no DOS error.
  FileFacts Describe(std::string_view path, DosError dos_error) override;

  /// A fresh listing of a directory ("" for the current one): "." and "..",
  /// then every host entry that has an 8.3 form. Without `read_only_bits`
  /// the read-only attribute is left clear, which spares the host a look at
  /// every entry.
  DosError ListEntries(std::string_view directory, std::vector<DosEntry>* entries,
                  bool read_only_bits = true);
  /// The host path for a DOS path; 3 when its drive does not exist or the
  /// path is malformed, 2 or 3 when a name in it is one DOS refuses.
  DosError ToHostPath(std::string_view path, std::string* host_path);
  /// The host path of `path` in full, to name it in a diagnostic.
  std::string HostPathOf(std::string_view path);

 private:
  // Looked up by a part of a path, with no copy of it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  // The names of a directory by their folded form: all of them, or, where
  // `only_extension` is set (folded), only the names with that extension,
  // which is the extension of the name it was listed to find.
  struct Listing {
    bool ok = false;
    std::string only_extension;
    std::unordered_map<std::string, std::string> by_folded_name;
    bool Covers(std::string_view name) const;
    void Add(std::string_view name);
  };
  // What was found of a path's last component on the way: the outcome of
  // the look at it, when there was one.
  struct LastLook {
    DosError error = kDosOk;
    HostStat stat;
  };
  DosError Resolve(std::string_view path, std::string* host_path,
              std::optional<LastLook>* last);
  void ResolveName(const std::string& directory, std::string_view name,
                   std::string* host_path, std::optional<LastLook>* last);
  // What the host puts between the names of its paths.
  char HostSeparator() const { return drives_.native() ? '\\' : '/'; }
  const Listing& ListingOf(const std::string& host_directory, std::string_view name);
  bool SweepEntry(const std::string& host_directory, std::string_view directory,
                  const HostEntry& entry);
  bool IsOwnTemporary(std::string_view name);
  std::string MatchInListing(const std::string& host_directory, const std::string& name);
  void Remember(const std::string& host_path);
  DosError InstallFinished(const Replacement& file);
  // Keeps what the first failure of an install met, with the host's words
  // for it; the later ones of the same install follow from it.
  void NoteInstallFailure(std::string path, std::string host_path, std::string reason,
                          bool directory = false);
  // The place where the install under way keeps its failure.
  InstallFailure* install_failure_ = nullptr;
  bool install_failed_ = false;
  // The host's words for the failure of the host call just made.
  std::string HostReason(DosError dos_error);
  void Discard(const Replacement& file);
  void RemoveTemporary(FileHandle handle, const std::string& temp);
  // Where the run stands: the host's current directory, the drive whose
  // directory holds it (0 for none) and the part below that drive's root.
  // The current directory does not change during a run, so it is found once.
  struct CurrentPlace {
    std::string host;
    char drive = 0;
    std::string below;
  };
  DosError FindCurrentPlace();

  HostFiles& host_;
  DriveTable drives_;
  // Why BeginReplace last refused a target, where the host's last failure
  // does not say it: without a failing host call, or after a cleanup that
  // failed too.
  std::string refusal_;
  std::optional<CurrentPlace> current_place_;
  std::unordered_map<std::string, Listing, TextHash, std::equal_to<>> listings_;
  // The listing Remember found last, and its directory (the key it has in
  // listings_, whose nodes stay where they are until ForgetListings).
  const std::string* remembered_directory_ = nullptr;
  Listing* remembered_listing_ = nullptr;
  // The directory part of the path resolved last, as spelt, and the host
  // directory it found, until ForgetListings.
  struct KnownDirectory {
    std::string dos;
    std::string host;
  };
  std::optional<KnownDirectory> last_directory_;
  // Directories on the way, resolved once: (host directory, name) -> name.
  std::unordered_map<std::string, std::string> resolved_directories_;
  // The handles of a batch being synced, their room kept.
  std::vector<FileHandle> sync_handles_;
  // The host directories locked whose first search is still to come, and
  // with it their sweep.
  std::vector<std::string> to_sweep_;
  // The area directories whose locks this process holds, or needs none of.
  std::vector<FileIdentity> settled_;
  // The host directory searched last, whose lookups are the ones kept.
  std::string searched_;
  // Host directory -> the DOS directory it was reached by, to name it.
  std::map<std::string, std::string> directories_to_sync_;
  // The path up to its name of the file that last put its directory in
  // directories_to_sync_.
  bool last_prefix_known_ = false;
  std::string last_prefix_;
  std::string unique_part_;
  unsigned long temporaries_made_ = 0;
};

}  // namespace morvelti::host
