#pragma once

// src/host: the seams between the program and its host (the DOS file
// system, keys, process, screen and terminal) and the DOS error numbers;
// interfaces only. Each host implements them in a folder of its own:
// posix, win32 and dos, with posix_win32 for the DOS view that POSIX and
// Windows share, and fake for the tests' doubles.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"
#include "host/text_memory.h"

namespace morvelti::host {

using FileHandle = int;

// Bytes a DOS file name may not hold: control bytes, the double quote and
// + , : ; < = > [ ] | * ?
// One bit for each byte below 0x80, 32 to a word. A look at the bit takes
// no branch, so a name's letters, digits and dots, which a comparison
// would send one way and then the other, cost the same.
inline constexpr std::uint32_t kForbiddenNameBits[4] = {
    0xFFFFFFFFu,  // 0x00-0x1F: control bytes
    (1u << ('"' - 0x20)) | (1u << ('*' - 0x20)) | (1u << ('+' - 0x20)) |
        (1u << (',' - 0x20)) | (1u << (':' - 0x20)) | (1u << (';' - 0x20)) |
        (1u << ('<' - 0x20)) | (1u << ('=' - 0x20)) | (1u << ('>' - 0x20)) |
        (1u << ('?' - 0x20)),
    (1u << ('[' - 0x40)) | (1u << (']' - 0x40)),
    1u << ('|' - 0x60),
};
constexpr bool IsForbiddenNameByte(unsigned char byte) {
  return byte < 0x80 && ((kForbiddenNameBits[byte >> 5] >> (byte & 31)) & 1u) != 0;
}

// A file being written under a temporary name until it replaces its target,
// or, where a new file may not have the target's owner and group, written
// over the target itself (`in_place`), with no temporary file.
struct Replacement {
  std::string target;  // the host's path of the file being replaced or created
  std::string temp;    // the host's path of the temporary file; empty when in place
  FileHandle handle = -1;
  bool open = false;   // the temporary file is open (written or finished)
  std::string path;    // the target as the caller named it
  bool in_place = false;
  std::size_t size = 0;  // the bytes written so far: where a file written in place is cut
};

// Bytes to write: `size` of them at `data`, or, where `memory` is set,
// `size` of them from `offset` there.
struct Bytes {
  const char* data = nullptr;
  const TextMemory* memory = nullptr;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Writes `bytes`, which lie in a TextMemory, through a buffer on the stack
// in pieces, each with `write(data, size, &written)`; stops at the first
// error or short write. For a host that cannot write them from where they lie.
template <typename WriteFunction>
DosError WriteInPieces(const Bytes& bytes, std::size_t* written, WriteFunction write) {
  char buffer[512];
  *written = 0;
  while (*written < bytes.size) {
    const std::size_t left = bytes.size - *written;
    const std::size_t n = left < sizeof buffer ? left : sizeof buffer;
    bytes.memory->Get(bytes.offset + *written, buffer, n);
    std::size_t got = 0;
    const DosError error = write(buffer, n, &got);
    *written += got;
    if (error || got < n) return error;
  }
  return kDosOk;
}

// What a file or a directory that failed was, for the line that names it:
// the host's path (empty where the host's paths are DOS paths) and the
// host's words for why.
struct FileFacts {
  std::string host_path;
  std::string reason;
};

// What an install of finished files failed on: a header file, or the
// directory whose new names could not be made durable, as the caller named
// it, with the facts taken when it failed.
struct InstallFailure {
  std::string path;
  FileFacts facts;
  bool directory = false;
};

// How the locks of a run's area directories stand after a try of them.
struct BoardLock {
  bool taken = false;         // every one is this process's, or needs no lock
  std::size_t directory = 0;  // otherwise: the one (an index) waited for, or failed on
  long holder = 0;            // the process that holds it, where the host tells; else 0
};

// The DOS file system as the run sees it: DOS paths (optional drive letter,
// "\" between components, names without regard to case), 8.3 names and
// attribute words. One implementation emulates it over a foreign host
// (posix_win32/dos_files.h), another is DOS itself (dos/files.h), and the
// tests have one in memory (fake/dos_files.h). Every call gives kDosOk or a
// DOS error (host/dos_error.h): 2 and 3 for a missing file or path, 5 for a
// refused access, 4 for no handle left. A replacement is written under a
// temporary name beside its target and put in place only whole, so a
// target is always old or new; on a host whose files have an owner, one
// whose owner and group this process may not give a new file is written
// over in place instead, in one write, and cut to its length at its
// install, so that whoever could read it before still can. When to write,
// batch, install and lock is the callers' (stop/board_files.h), and a host
// only does each step.
class DosFileSystem {
 public:
  virtual ~DosFileSystem() = default;

  /// Opens an existing file to read; a directory, or with `plain_only` any non-plain file, gives 5.
  virtual DosError OpenRead(std::string_view path, bool plain_only, FileHandle* handle) = 0;
  /// Reads up to `size` bytes into `buffer`; `*got` is 0 at the end of the file.
  virtual DosError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) = 0;
  /// Closes a handle of OpenRead.
  virtual DosError Close(FileHandle handle) = 0;
  /// The attribute word of what `path` names, without opening it.
  virtual DosError GetAttributes(std::string_view path, std::uint8_t* attributes) = 0;
  /// How many entries match `pattern` (a directory and an 8.3 wildcard name) under `attribute`;
  /// `*error` says why a search could not start, kDosOk when it ran, matches or not.
  virtual std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                                   DosError* error) = 0;
  /// `path` completed with drive and current directory as DOS measures it; nothing is looked up.
  virtual DosError CompletePath(std::string_view path, std::string* completed) = 0;
  /// Starts the file at `path` under a temporary name, or in place; a directory, device or
  /// read-only file: 5.
  virtual DosError BeginReplace(std::string_view path, Replacement* replacement) = 0;
  /// Appends `bytes` to the temporary file, or over the target from its start when in place;
  /// a full disk leaves `*written` short, with no error.
  virtual DosError Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) = 0;
  /// Puts `batch` in place in order, whole across a power cut, closing all; on failure, `*failure`.
  /// (A file written in place is cut to its length and synced with the others, not renamed.
  /// The files after a failure are removed, their targets as they were, and those written in
  /// place closed as they stand. With `durable_names` the directories renamed into since the
  /// last such install are made durable too.)
  virtual DosError Install(std::span<Replacement> batch, bool durable_names,
                           InstallFailure* failure) = 0;
  /// Closes and removes a temporary file; its target is as it was. A file written in place is
  /// closed: as it was before its write, a mix of old and new bytes after one cut short.
  virtual void Abandon(Replacement& replacement) = 0;
  /// Takes the locks of all `directories` for the process's life, without waiting; clears what
  /// ended runs left. (In one order of the directories' identities, each directory once however
  /// it is named; a try that finds one held keeps those before it and says which, and the next
  /// try goes on from there. What an ended run left half replaced in a directory is put right
  /// at the latest in this process's first search of it.)
  virtual DosError Lock(std::span<const std::string> directories, BoardLock* lock) = 0;
  /// The host path of `path` and the host's words for `dos_error`, or for why `path` names nothing
  /// (a drive the host lacks) even with no DOS error; for an empty `path`, the words.
  virtual FileFacts Describe(std::string_view path, DosError dos_error) = 0;
};

}  // namespace morvelti::host
