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
};

struct HostEntry {
  std::string name;  // host bytes, never "." or ".."
  EntryKind kind = EntryKind::kFile;
  bool owner_writable = true;
  std::optional<std::uint8_t> dos_attributes;  // as in HostStat
  std::string short_name;  // the volume's 8.3 alias of a long name, if any
};

// The host file system as the rest of the program sees it. Paths are host
// paths (bytes, "/" as separator). Every call returns 0 or a DOS error
// number (host/dos_error.h); host error values never pass this interface.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  /// Opens an existing file for reading. A directory gives 5 (access denied).
  virtual DosError OpenRead(const std::string& path, FileHandle* handle) = 0;
  /// Opens an existing plain file for reading, as OpenRead; anything else
  /// (a device, a FIFO, a directory) gives 5 and is not opened, so that
  /// reading it through ends.
  virtual DosError OpenReadPlainFile(const std::string& path, FileHandle* handle) {
    return OpenRead(path, handle);
  }
  /// Reads up to `size` bytes; `*got` is 0 at the end of the file, and also
  /// when a break request arrives while the read waits for data (a pipe or
  /// a device that sends nothing), which the caller then takes.
  virtual DosError Read(FileHandle handle, char* buffer, std::size_t size,
                   std::size_t* got) = 0;
  /// Writes `size` bytes. A full disk is not an error: `*written` < `size`.
  virtual DosError Write(FileHandle handle, const char* data, std::size_t size,
                    std::size_t* written) = 0;
  /// Closes a handle of OpenRead or CreateNew.
  virtual DosError Close(FileHandle handle) = 0;

  /// What `path` names, links followed. Missing: 2, or 3 when a directory on
  /// the way is missing. A dangling link is missing.
  virtual DosError Stat(const std::string& path, HostStat* stat) = 0;
  /// The entries of a directory, links followed, dangling links left out.
  virtual DosError ListDirectory(const std::string& path,
                            std::vector<HostEntry>* entries) = 0;
  /// The same entries with their names and kinds only: `owner_writable` is
  /// not looked up (it is true), which spares a host a look at every entry.
  virtual DosError ListKinds(const std::string& path, std::vector<HostEntry>* entries) {
    return ListDirectory(path, entries);
  }

  /// The entries of ListKinds, each handed to `visit` as it is read and
  /// not kept, so that memory does not grow with the directory. An entry
  /// may be removed from within `visit`.
  virtual DosError VisitKinds(const std::string& path,
                         const std::function<void(const HostEntry&)>& visit) {
    std::vector<HostEntry> entries;
    if (DosError error = ListKinds(path, &entries)) return error;
    for (const HostEntry& entry : entries) visit(entry);
    return kDosOk;
  }

  /// Creates a file that must not exist yet, for writing, with permission
  /// bits `mode` less the process's umask.
  virtual DosError CreateNew(const std::string& path, unsigned mode,
                        FileHandle* handle) = 0;
  /// Sets the permission bits of an open file exactly (no umask).
  virtual DosError SetMode(FileHandle handle, unsigned mode) = 0;
  /// CreateNew with the permission bits `mode` exactly, as CreateNew then
  /// SetMode; on failure nothing is left. A host may spare the SetMode
  /// where the creation gives those bits by itself.
  virtual DosError CreateNewWithMode(const std::string& path, unsigned mode, FileHandle* handle) {
    if (DosError error = CreateNew(path, mode, handle)) return error;
    if (DosError error = SetMode(*handle, mode)) {
      Close(*handle);
      Remove(path);
      return error;
    }
    return kDosOk;
  }
  /// Renames `from` to `to`, replacing a file (or link) at `to` in one step.
  virtual DosError Rename(const std::string& from, const std::string& to) = 0;
  /// Removes a file.
  virtual DosError Remove(const std::string& path) = 0;

  /// `path` completed as the host completes a path with its current
  /// directory (and drive): "" gives the current directory itself. Nothing
  /// needs to exist; only the text is made.
  virtual DosError FullPath(const std::string& path, std::string* full) = 0;
  /// The host's own words for the error of the last call that failed
  /// (POSIX: strerror), for a diagnostic; empty when it has none.
  virtual std::string FailureReason() { return {}; }

  /// Whether the existing file at `path` could be opened for writing now by
  /// a program that shares it with no one: 0, or the error that open gives
  /// (32 while another program holds the file). Nothing is changed. A host
  /// without mandatory sharing has nothing to check.
  virtual DosError CheckWritable(const std::string& path) {
    static_cast<void>(path);
    return kDosOk;
  }
  /// Whether this process may create files in the directory at `path` and
  /// rename them there: 0, or the error that refuses it (5, access denied).
  /// Nothing is changed. A host that cannot tell without trying gives 0.
  virtual DosError CheckCanWriteIn(const std::string& path) {
    static_cast<void>(path);
    return kDosOk;
  }

  /// Makes the data of the files open for writing at `handles` durable,
  /// all of them before this returns, so that a rename that follows
  /// installs whole contents even across a power cut. Nothing is opened
  /// again by its name. 0, or the first error, and then `*failed` is the
  /// index in `handles` of the file that gave it.
  virtual DosError SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) {
    static_cast<void>(handles);
    static_cast<void>(failed);
    return kDosOk;
  }
  /// Whether `path` still names the file open at `handle`: 0; 2 when
  /// nothing is there; 5 when something else is (another file, a link, a
  /// FIFO put in its place). Nothing at `path` is opened or followed. A
  /// host that cannot tell gives 0, and so may one where nobody but this
  /// user can change the entries of the file's directory.
  virtual DosError CheckSameFile(FileHandle handle, const std::string& path) {
    static_cast<void>(handle);
    static_cast<void>(path);
    return kDosOk;
  }
  /// Makes the entries of a directory (names created, renamed, removed)
  /// durable.
  virtual DosError SyncDirectory(const std::string& path) {
    static_cast<void>(path);
    return kDosOk;
  }

  /// Takes an exclusive lock on the first byte of the file at `path` for
  /// the rest of this process's life, without waiting: `*taken` is false
  /// while another process holds it. A missing file is made, empty, and
  /// left for good, readable and writable by every user, so that any run
  /// of the board can lock it. The lock is a byte-range lock that POSIX
  /// record locks (fcntl) and Windows's LockFileEx both honour, so runs on
  /// different hosts over one disk (Wine, a Samba share) exclude each
  /// other. Anything but a plain file at `path` (a link, a FIFO, a
  /// directory) gives 5 and is not used. The host lets go by itself when
  /// the process ends, in whatever way. A host whose runs cannot overlap
  /// takes nothing and says taken.
  virtual DosError TryLockFile(const std::string& path, bool* taken) {
    static_cast<void>(path);
    *taken = true;
    return kDosOk;
  }

  /// A part of a file name that no other live process puts in its own
  /// temporary names (POSIX: the process id).
  virtual std::string UniqueNamePart() { return "0"; }
};

}  // namespace morvelti::host
