#pragma once

// src/host/dos: DOS itself (MORVELTI.COM): INT 21h files, the BIOS screen
// and keys, the handlers, its start-up and runtime.

#include <string>
#include <string_view>

#include "host/dos/far_texts.h"
#include "host/dos/interrupts.h"
#include "host/dos_file_system.h"

namespace morvelti::dos {

// The DOS file system itself, through INT 21h: DOS gives the names, the
// 8.3 matching, case, attributes, drive letters and the current directory.
//
// DOS cannot rename over an existing file, so a replacement is written as
// NAME.$$$ beside its target, committed and closed, renamed to NAME.$OK
// once whole, and only then takes the target's place: the old file is
// removed and NAME.$OK renamed to it. A header file under its own name is
// thus always whole; FinishReplacements puts right what a crash left.
class NativeDosFiles final : public host::DosFileSystem {
 public:
  /// `extension`: that of every file the program replaces, which a whole
  /// NAME.$OK left by an ended run takes back.
  explicit NativeDosFiles(std::string_view extension) : extension_(extension) {}

  /// DOS keeps no FIFOs among its files: every file opens alike.
  host::DosError OpenRead(std::string_view path, bool plain_only, host::FileHandle* handle) override;
  host::DosError Read(host::FileHandle handle, char* buffer, std::size_t size,
           std::size_t* got) override;
  host::DosError Close(host::FileHandle handle) override;
  host::DosError GetAttributes(std::string_view path, std::uint8_t* attributes) override;
  /// FindFirst and FindNext over the object's own DTA; the DTA that was
  /// current before is current again afterwards.
  std::size_t CountMatches(std::string_view pattern, std::uint8_t attribute,
                           host::DosError* error) override;
  /// With the drive's current directory as DOS keeps it (INT 21h AH=19h
  /// and 47h), asked once per drive while the object lives: the current
  /// directory does not change during a run.
  host::DosError CompletePath(std::string_view path, std::string* completed) override;
  host::DosError BeginReplace(std::string_view path, host::Replacement* replacement) override;
  /// Bytes of the memory given to WriteFromFarTexts are written from where
  /// they lie, DS:DX on them; those of any other memory pass through a buffer.
  host::DosError Write(host::Replacement& replacement, const host::Bytes& bytes,
            std::size_t* written) override;
  /// Each file committed and closed, then renamed NAME.$OK, the old file
  /// removed and NAME.$OK renamed to it. DOS keeps no names to make durable.
  host::DosError Install(std::span<host::Replacement> batch, bool durable_names,
              host::InstallFailure* failure) override;
  void Abandon(host::Replacement& replacement) override;
  /// Only one program runs at a time: every lock is taken. What an ended
  /// run left is put right at once.
  host::DosError Lock(std::span<const std::string> directories, host::BoardLock* lock) override;
  /// DOS paths are the host's: no host path.
  host::FileFacts Describe(std::string_view path, host::DosError dos_error) override;

  /// The far memory that header files are written from.
  void WriteFromFarTexts(const FarTexts* texts) { far_texts_ = texts; }

 private:
  host::DosError InstallOne(host::Replacement& replacement);

  std::string_view extension_;
  const FarTexts* far_texts_ = nullptr;
  char current_drive_ = 0;    // 'A' to 'Z' once asked
  char directory_drive_ = 0;  // the drive whose directory is below
  char directory_[64] = {};   // its current directory, "" for the root
};

// The INT 21h calls the file system is made of, each returning 0 or the
// error number of ErrorOfCall. Paths are NUL-terminated.
namespace calls {
host::DosError Open(const std::string& path, std::uint8_t mode, host::FileHandle* handle);
host::DosError Create(const std::string& path, std::uint16_t attributes, host::FileHandle* handle);
host::DosError CreateNew(const std::string& path, std::uint16_t attributes, host::FileHandle* handle);
host::DosError Read(host::FileHandle handle, char* buffer, std::uint16_t size, std::uint16_t* got);
host::DosError Write(host::FileHandle handle, const char* data, std::uint16_t size, std::uint16_t* written);
host::DosError Close(host::FileHandle handle);
host::DosError Commit(host::FileHandle handle);
host::DosError GetAttributes(const std::string& path, std::uint16_t* attributes);
host::DosError SetAttributes(const std::string& path, std::uint16_t attributes);
host::DosError Rename(const std::string& from, const std::string& to);
host::DosError Delete(const std::string& path);
host::DosError MakeDirectory(const std::string& path);
host::DosError RemoveDirectory(const std::string& path);
}  // namespace calls

// One directory search (FindFirst, FindNext) over its own search record,
// which is the DTA while the object lives; the DTA that was current before
// is current again when it is gone.
class DirectorySearch {
 public:
  DirectorySearch();
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  /// Finds the first entry; false when there is none or the search cannot
  /// start (the error number in `*error` when asked for).
  bool First(const std::string& pattern, std::uint8_t attribute, host::DosError* error = nullptr);
  bool Next();
  /// The entry found: its 8.3 name as DOS gives it, and its attribute byte.
  std::string_view name() const;
  std::uint8_t attributes() const;

 private:
  char record_[128] = {};
  FarPointer previous_;  // the DTA before this search, set again at its end
};

}  // namespace morvelti::dos
