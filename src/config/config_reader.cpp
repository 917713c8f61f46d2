#include "config/config_reader.h"

#include <algorithm>

#include "host/dos_error.h"
#include "run/device_errors.h"
#include "run/error_stop.h"

namespace morvelti {

namespace {

constexpr char kEndOfData = 0x1A;
constexpr std::size_t kReadChunk = 4096;

int OpenErrorCode(int dos_error) {
  if (auto device = DeviceErrorCode(dos_error)) return *device;
  switch (dos_error) {
    case host::kDosSharingViolation:
    case host::kDosLockViolation: return kPermissionDenied;
    case host::kDosAccessDenied: return kPathFileAccessError;
    default: return kFileNotFound;
  }
}

int ReadErrorCode(int dos_error) {
  if (auto device = DeviceErrorCode(dos_error)) return *device;
  switch (dos_error) {
    case host::kDosSharingViolation:
    case host::kDosLockViolation: return kPermissionDenied;
    default: return kPathFileAccessError;
  }
}

void Append(std::string& value, char byte) {
  if (value.size() >= kMaxTextLength) StopWithError(kIllegalFunctionCall);
  value += byte;
}

}  // namespace

void ConfigStream::Fill() {
  buffer_start_ += buffer_.size();
  // A buffer never reaches past the limit; one byte past it is read only
  // to see whether the data ends there.
  const std::size_t before_limit =
      buffer_start_ < kMaxConfigBytes ? kMaxConfigBytes - buffer_start_ : 1;
  buffer_.resize(std::min(kReadChunk, before_limit));
  std::size_t got = 0;
  int error = files_.Read(handle_, buffer_.data(), buffer_.size(), &got);
  if (error != host::kDosOk) StopWithError(ReadErrorCode(error));
  if (run_ != nullptr) run_->PollBreak();
  if (got > 0 && buffer_start_ >= kMaxConfigBytes) StopWithError(kInputPastEndOfFile);
  buffer_.resize(got);
  position_ = 0;
  if (got == 0) ended_ = true;
}

bool ConfigStream::AtEnd() {
  if (ended_) return true;
  if (position_ >= buffer_.size()) Fill();
  if (ended_) return true;
  if (buffer_[position_] == kEndOfData) ended_ = true;
  return ended_;
}

char ConfigStream::Peek() { return buffer_[position_]; }

std::string ReadValue(ConfigStream& stream) {
  while (!stream.AtEnd() && stream.Peek() == ' ') stream.Skip();
  if (stream.AtEnd()) StopWithError(kInputPastEndOfFile);

  std::string value;
  if (stream.Peek() == '"') {
    stream.Skip();
    while (!stream.AtEnd() && stream.Peek() != '"') {
      if (stream.Peek() != '\0') Append(value, stream.Peek());
      stream.Skip();
    }
    if (!stream.AtEnd()) stream.Skip();  // the closing quote
    while (!stream.AtEnd() && stream.Peek() == ' ') stream.Skip();
    if (!stream.AtEnd()) {
      if (stream.Peek() == ',') {
        stream.Skip();
      } else if (stream.Peek() == '\r') {
        stream.Skip();
        if (!stream.AtEnd() && stream.Peek() == '\n') stream.Skip();
      }
    }
    return value;
  }

  bool after_line_feed = false;
  while (!stream.AtEnd()) {
    char byte = stream.Peek();
    stream.Skip();
    if (byte == ',') break;
    if (byte == '\r') {
      if (after_line_feed) {  // LF CR inside a value is dropped
        after_line_feed = false;
        continue;
      }
      if (!stream.AtEnd() && stream.Peek() == '\n') stream.Skip();
      break;
    }
    after_line_feed = byte == '\n';
    if (byte == '\n' || byte == '\0') continue;
    Append(value, byte);
  }

  std::size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  if (value[begin] == '"') {
    std::size_t close = value.find('"', begin + 1);
    return value.substr(begin + 1, close == std::string::npos
                                       ? std::string::npos
                                       : close - begin - 1);
  }
  std::size_t end = value.find_last_not_of(' ');
  return value.substr(begin, end + 1 - begin);
}

ConfigRecord ReadConfiguration(RunControl& run, std::vector<ValueExtent>* extents) {
  host::DosFileSystem& files = run.files();
  run.PollBreak();
  host::FileHandle handle = -1;
  if (int error = files.OpenReadPlainFile(kConfigFileName, &handle))
    StopWithError(OpenErrorCode(error));
  run.NoteOpen(handle);

  ConfigRecord record;
  ConfigStream stream(files, handle, &run);
  for (std::string& value : record.values) {
    run.PollBreak();
    const std::size_t begin = stream.Offset();
    value = ReadValue(stream);
    if (extents) extents->push_back({begin, stream.Offset(), value});
  }

  run.PollBreak();
  run.NoteClosed();
  if (int error = files.Close(handle)) StopWithError(ReadErrorCode(error));
  return record;
}

}  // namespace morvelti
