#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "host/dos_file_system.h"

namespace morvelti {

// The run's files over the file seam, the same on every host: the one file
// open for reading, the header file being written, and the finished ones
// waiting to be installed together. A finished file keeps its handle until
// its batch is installed, so that its data is made durable through it; the
// batch goes in when it is full, when the host has no handle left for the
// next file or for a search, at the end of the run and at a stop. Once the
// host has run out of handles, a batch is never larger than the finished
// files it held then: a host under a low limit of open files gets its
// files and searches one after another, never a step that fails for want
// of a handle.
class BoardFiles {
 public:
  /// The most finished files that wait: the most new names an area pass
  /// has, as names repeat above 100 file areas.
  static constexpr std::size_t kBatchSize = 100;

  /// `batch_size`: how many finished files may wait, at most kBatchSize;
  /// 1 installs each as it is finished, for a host whose room is small
  /// and whose install is a step per file.
  explicit BoardFiles(host::DosFileSystem& files, std::size_t batch_size = kBatchSize);
  BoardFiles(const BoardFiles&) = delete;
  BoardFiles& operator=(const BoardFiles&) = delete;

  /// The seam itself, for the steps that keep nothing open: probes,
  /// searches, attribute looks, a path's completion and facts.
  host::DosFileSystem& seam() { return files_; }

  /// Opens a file for reading as the seam does, and keeps its handle until
  /// Close, so that a stop closes it.
  host::DosError OpenRead(std::string_view path, bool plain_only, host::FileHandle* handle);
  host::DosError Read(host::FileHandle handle, char* buffer, std::size_t size, std::size_t* got) {
    return files_.Read(handle, buffer, size, got);
  }
  host::DosError Close(host::FileHandle handle);

  /// Takes the locks of the directories the run writes in (host::DosFileSystem::Lock).
  host::DosError Lock(std::span<const std::string> directories, host::BoardLock* lock) {
    return files_.Lock(directories, lock);
  }

  /// Starts the header file at `path`. Where the host has no handle left,
  /// the finished files are installed first, and the start tried again.
  host::DosError Begin(std::string_view path);
  /// Writes `bytes` into the file begun, as the seam's Write does.
  host::DosError Write(const host::Bytes& bytes, std::size_t* written);
  /// The file begun joins the finished ones, with the line label that a
  /// stop on it reports; a full batch is installed.
  host::DosError Finish(int line_label);
  /// Removes the file begun; its target is as it was.
  void Abandon();
  /// Installs every finished file; with `durable_names`, the directories
  /// they went into are made durable too, as at the end of a run.
  host::DosError Install(bool durable_names);
  /// What the last install that failed met; each failure is given once.
  std::optional<host::InstallFailure> TakeInstallFailure();
  /// Whether an install failed whose failure is not taken yet.
  bool failed() const { return failed_; }
  /// The line label of the file the last failed install failed on (or of
  /// the last file of its batch in the directory it failed to make
  /// durable), as Finish was given it; 0 when it failed on none of them.
  int FailedLabel() const;

  /// For a step that failed while finished files held their handles (a
  /// search the host had none left for): bounds the batch to them, as
  /// Begin does when the host has no handle left, before they are
  /// installed and the step tried again. False when none wait: installing
  /// would then change nothing.
  bool BoundBatchToWaiting();

  /// For a stop: removes the file begun, then installs the finished ones.
  host::DosError InstallFinished();
  /// For a stop: removes the file begun and closes the file open for
  /// reading; the DOS error of a failed close, or 0.
  host::DosError CloseOpen();

 private:
  host::DosError InstallBatch(bool durable_names);

  host::DosFileSystem& files_;
  std::size_t batch_size_;
  static constexpr host::FileHandle kNoFile = -1;
  host::FileHandle open_file_ = kNoFile;
  // The finished files, then the one being written, each in its slot: a
  // file is begun in the slot after the finished ones, and no file moves.
  std::unique_ptr<host::Replacement[]> slots_;
  std::unique_ptr<int[]> labels_;  // each slot's line label
  std::size_t finished_ = 0;
  host::InstallFailure failure_;
  bool failed_ = false;
  std::size_t failed_batch_ = 0;  // how many the install that failed had
};

}  // namespace morvelti
