#pragma once

// src/host: the seams between the program and its host (the DOS file
// system, keys, process, screen and terminal) and the DOS error numbers;
// interfaces only. Each host implements them in a folder of its own:
// posix, win32 and dos, with posix_win32 for the DOS view that POSIX and
// Windows share, and fake for the tests' doubles.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A file being written under a temporary name until it replaces its target.
struct Replacement {
  std::string target;  // path of the file being replaced or created
  std::string temp;    // path of the temporary file
  FileHandle handle = -1;
  bool open = false;
  std::string path;    // the target as the caller named it
};

// The DOS file system as the run sees it: DOS paths (optional drive letter,
// "\" between components, names without regard to case), 8.3 names and
// attribute words. One implementation emulates it over a foreign host
// (posix_win32/dos_files.h), another is DOS itself (dos/files.h).
// Every call returns 0 or a DOS error number (host/dos_error.h).
class DosFileSystem {
 public:
  virtual ~DosFileSystem() = default;

  /// Opens an existing file for reading. A directory gives 5 (access denied).
  virtual int OpenRead(std::string_view path, FileHandle* handle) = 0;
  /// Opens an existing plain file for reading: on a host that keeps devices
  /// or FIFOs among its files, one of them gives 5 and is not opened.
  virtual int OpenReadPlainFile(std::string_view path, FileHandle* handle) {
    return OpenRead(path, handle);
  }
  /// Reads up to `size` bytes; `*got` is 0 at the end of the file.
  virtual int Read(FileHandle handle, char* buffer, std::size_t size,
                   std::size_t* got) = 0;
  virtual int Close(FileHandle handle) = 0;

  /// The attribute word of what `path` names, without opening it.
  virtual int GetAttributes(std::string_view path, std::uint8_t* attributes) = 0;

  /// How many entries a directory search finds for `pattern` (a directory
  /// part and an 8.3 name that may hold "*" and "?") with the search
  /// attribute `attribute`. A search that cannot start finds none, and
  /// `*error` is then why (2 or 3 for a missing directory); it stays 0 when
  /// the search ran, matches or not.
  virtual std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                                   int* error) = 0;

  /// The host's words for `dos_error`, the error of the last call that
  /// failed; "DOS error N" when the host has none.
  virtual std::string FailureReason(int dos_error) = 0;

  /// The host's own path for `path`, in full, to name the file in a
  /// diagnostic; nothing is looked up beyond what finding it takes. Empty
  /// where the host's paths are DOS paths.
  virtual std::string HostPathOf(std::string_view path) {
    static_cast<void>(path);
    return {};
  }

  /// `path` completed with drive and current directory, as DOS measures a
  /// path; nothing is looked up. A host that cannot complete a path gives
  /// it as written.
  virtual int CompletePath(std::string_view path, std::string* completed) {
    *completed = std::string(path);
    return 0;
  }

  /// Starts writing the file at `path` under a temporary name in its
  /// directory. An existing directory, read-only file or device of that
  /// name gives 5 (access denied) and is left alone.
  virtual int BeginReplace(std::string_view path, Replacement* replacement) = 0;
  virtual int WriteReplacement(Replacement& replacement, const char* data,
                               std::size_t size, std::size_t* written) = 0;
  /// Writes `size` bytes of `texts` from `offset`, as WriteReplacement
  /// does. Here they pass through a buffer on the stack, in pieces; a host
  /// that owns the memory may write them from where they lie.
  virtual int WriteReplacementText(Replacement& replacement, const TextMemory& texts,
                                   std::size_t offset, std::size_t size,
                                   std::size_t* written) {
    char buffer[512];
    *written = 0;
    while (*written < size) {
      const std::size_t n = size - *written < sizeof buffer ? size - *written : sizeof buffer;
      texts.Get(offset + *written, buffer, n);
      std::size_t got = 0;
      const int error = WriteReplacement(replacement, buffer, n, &got);
      *written += got;
      if (error != 0 || got < n) return error;
    }
    return 0;
  }
  /// Closes the temporary file and puts it in the target's place, now or,
  /// where finished files wait to be installed together, by the next
  /// InstallReplacements. On failure the temporary file is removed and the
  /// target is as it was.
  virtual int CommitReplacement(Replacement& replacement) = 0;
  /// Closes and removes the temporary file; the target is as it was.
  virtual void AbandonReplacement(Replacement& replacement) = 0;
  /// Finishes or removes what a replacement of a file with this extension
  /// left in `directory` when the program ended in the middle of it. Where
  /// a replacement is one step of the host there is nothing to do.
  virtual void FinishReplacements(std::string_view directory,
                                  std::string_view extension) {
    static_cast<void>(directory);
    static_cast<void>(extension);
  }
  /// Counts as CountMatches does, and finishes what FinishReplacements
  /// would in `directory` when that is the pattern's directory: where a
  /// search reads the directory through, one reading serves both.
  virtual std::size_t FinishAndCount(std::string_view directory, std::string_view extension,
                                     std::string_view pattern, std::uint8_t attribute,
                                     int* error) {
    FinishReplacements(directory, extension);
    return CountMatches(pattern, attribute, error);
  }
  /// Whether a replacement of the file at `path`, named exactly so, was
  /// finished in this pass (since the last FinishAndCount or
  /// ForgetListings): it waits for InstallReplacements, or an install of a
  /// full batch has put it in place already. Nothing is looked up. Where a
  /// commit is the whole step, none is known so.
  virtual bool Replaced(std::string_view path) {
    static_cast<void>(path);
    return false;
  }
  /// Puts every file committed so far in its target's place, durable with
  /// its directory. 0, or the error of the first that could not be; the
  /// ones not installed are removed and their targets are as they were.
  /// Where a commit is already the whole step there is nothing to do.
  virtual int InstallReplacements() { return 0; }
  /// What an install of finished files failed on: a header file, or the
  /// directory whose new names could not be made durable, as the caller
  /// named it and as the host names it, with the host's words for why,
  /// taken when it failed.
  struct InstallFailure {
    std::string path;
    std::string host_path;
    std::string reason;
    bool directory = false;
  };
  /// After an install that failed, in InstallReplacements or in the
  /// BeginReplace or CommitReplacement that installed a batch on the way:
  /// what it failed on. Each failure is given once; false when none waits.
  virtual bool TakeInstallFailure(InstallFailure* failure) {
    static_cast<void>(failure);
    return false;
  }

  /// Takes the exclusive lock of the directory at `path`, which every run
  /// that writes in it takes, on every host that shares the disk, for the
  /// rest of the process's life, without waiting: `*taken` is false while
  /// another process holds it. Where only one program runs at a time, it is
  /// taken.
  virtual int TryLock(std::string_view directory, bool* taken) {
    static_cast<void>(directory);
    *taken = true;
    return 0;
  }
  /// Lets go of whatever was kept to look names up in directories.
  virtual void ForgetListings() {}
};

}  // namespace morvelti::host
