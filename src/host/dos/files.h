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
// DOS cannot rename over an existing file, and every name it looks up or
// makes costs a walk through the directory, which in an area of thousands
// of file areas is most of a header file's time. So a header file is
// written over in place, opened or created by one lookup, as creating it
// takes; what keeps it whole across a crash is the area directory's
// journal, MORVELTI.$$$, open while its files are written: it holds the
// header file's bytes, committed before any file is touched, and a name
// slot, committed before each file is opened, that names the file being
// written. Only that file can be half-written when a run ends early, and
// the next run's Lock writes it whole from the journal. Files are written
// one at a time.
class NativeDosFiles final : public host::DosFileSystem {
 public:
  /// `extension`: that of every file the program writes, the only kind a
  /// journal left by an ended run may name.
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
  /// Opens or creates the file itself, once the journal names it; the
  /// first file of a directory is only looked at until its first write.
  host::DosError BeginReplace(std::string_view path, host::Replacement* replacement) override;
  /// Bytes of the memory given to WriteFromFarTexts are written from where
  /// they lie, DS:DX on them; those of any other memory pass through a
  /// buffer. Writes nothing where the disk lacks room for the whole file.
  host::DosError Write(host::Replacement& replacement, const host::Bytes& bytes,
            std::size_t* written) override;
  /// Each file committed and closed; with `durable_names`, the journal is
  /// removed (DOS keeps no names to make durable).
  host::DosError Install(std::span<host::Replacement> batch, bool durable_names,
              host::InstallFailure* failure) override;
  /// Closes the file; one created for it is removed. One written in part
  /// keeps the journal, so that the next run's Lock writes it whole.
  void Abandon(host::Replacement& replacement) override;
  /// Only one program runs at a time: every lock is taken. A journal that
  /// an ended run left in a directory is put right at once.
  host::DosError Lock(std::span<const std::string> directories, host::BoardLock* lock) override;
  /// DOS paths are the host's: no host path. Nor any words: nothing that
  /// MORVELTI.COM shows names a file or a failed lookup, only its report.
  host::FileFacts Describe(std::string_view path, host::DosError dos_error) override;

  /// The far memory that header files are written from.
  void WriteFromFarTexts(const FarTexts* texts) { far_texts_ = texts; }

 private:
  // Writes `name` into the journal's slot, and commits it.
  // Writes whole from the journal the file an ended run left half written
  // in `directory`, and removes the journal.
  void PutRightAfterEndedRun(std::string_view directory);
  host::DosError Record(std::string_view name);
  host::DosError WriteBytes(host::FileHandle handle, const host::Bytes& bytes, std::size_t* written);
  // Free bytes on the drive of `path`.
  std::uint32_t FreeBytes(std::string_view path);
  // Closes the journal and, unless a file written in part needs it, removes it.
  void DropJournal();

  std::string_view extension_;
  const FarTexts* far_texts_ = nullptr;
  std::string journal_path_;
  host::FileHandle journal_handle_ = -1;
  bool journal_open_ = false;
  bool journal_filled_ = false;  // it holds the header file's bytes
  bool keep_journal_ = false;
  bool created_ = false;  // the file being written was made for it
  bool touched_ = false;  // and has been written to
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
