#include "stop/board_files.h"

#include "host/dos_error.h"

namespace morvelti {

BoardFiles::BoardFiles(host::DosFileSystem& files, std::size_t batch_size)
    : files_(files), batch_size_(batch_size < kBatchSize ? batch_size : kBatchSize) {}

host::DosError BoardFiles::OpenRead(std::string_view path, bool plain_only, host::FileHandle* handle) {
  const host::DosError error = files_.OpenRead(path, plain_only, handle);
  if (error == host::kDosOk) open_file_ = *handle;
  return error;
}

host::DosError BoardFiles::Close(host::FileHandle handle) {
  if (open_file_ == handle) open_file_ = kNoFile;
  return files_.Close(handle);
}

host::DosError BoardFiles::Begin(std::string_view path) {
  // Made with the first header file, inside the run's steps, where memory
  // that runs out is a stop like any other.
  if (!slots_) {
    slots_.reset(new host::Replacement[batch_size_ + 1]);
    labels_.reset(new int[batch_size_ + 1]);
  }
  host::DosError error = files_.BeginReplace(path, &slots_[finished_]);
  if (error == host::kDosNoHandles && BoundBatchToWaiting()) {
    // The finished files hold their handles until they are installed.
    if (host::DosError install_error = InstallBatch(/*durable_names=*/false)) return install_error;
    error = files_.BeginReplace(path, &slots_[finished_]);
  }
  return error;
}

bool BoardFiles::BoundBatchToWaiting() {
  // From now on a batch is no larger than the files that held the handles.
  if (finished_ < batch_size_) batch_size_ = finished_;
  return finished_ > 0;
}

host::DosError BoardFiles::Write(const host::Bytes& bytes, std::size_t* written) {
  return files_.Write(slots_[finished_], bytes, written);
}

host::DosError BoardFiles::Finish(int line_label) {
  labels_[finished_] = line_label;
  if (++finished_ >= batch_size_) return InstallBatch(/*durable_names=*/false);
  return host::kDosOk;
}

void BoardFiles::Abandon() {
  if (slots_ && slots_[finished_].open) files_.Abandon(slots_[finished_]);
}

host::DosError BoardFiles::InstallBatch(bool durable_names) {
  const host::DosError error =
      files_.Install({slots_.get(), finished_}, durable_names, &failure_);
  if (error != host::kDosOk) {
    failed_ = true;
    failed_batch_ = finished_;
  }
  finished_ = 0;
  return error;
}

int BoardFiles::FailedLabel() const {
  // The batch's slots keep their paths until the next file is begun.
  const std::string_view failed = failure_.path;
  for (std::size_t i = failed_batch_; i-- > 0;) {
    const std::string_view path = slots_[i].path;
    if (path.substr(0, failed.size()) == failed &&
        (failure_.directory || path.size() == failed.size()))
      return labels_[i];
  }
  return 0;
}

host::DosError BoardFiles::Install(bool durable_names) { return InstallBatch(durable_names); }

std::optional<host::InstallFailure> BoardFiles::TakeInstallFailure() {
  if (!failed_) return std::nullopt;
  failed_ = false;
  return std::move(failure_);
}

host::DosError BoardFiles::InstallFinished() {
  Abandon();
  return InstallBatch(/*durable_names=*/true);
}

host::DosError BoardFiles::CloseOpen() {
  Abandon();
  if (open_file_ == kNoFile) return host::kDosOk;
  const host::FileHandle handle = open_file_;
  open_file_ = kNoFile;
  return files_.Close(handle);
}

}  // namespace morvelti
