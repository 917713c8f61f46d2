#include "config/config_reader.h"

#include <algorithm>

#include "host/dos_error.h"
#include "stop/dos_error_codes.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

constexpr char kEndOfData = 0x1A;
constexpr std::size_t kReadChunk = 4096;

// Counts the bytes a value collects, which may hold at most kMaxTextLength
// of them, also those that the value rules later cut.
class Collected {
 public:
  explicit Collected(ConfigStream& stream) : stream_(stream) {}
  void Count() {
    if (count_ >= kMaxTextLength) {
      stream_.NoteDataStop(RunControl::DataStop::kValueTooLong);
      StopWithError(kIllegalFunctionCall);
    }
    ++count_;
  }

 private:
  ConfigStream& stream_;
  std::size_t count_ = 0;
};

}  // namespace

void ConfigStream::Fill() {
  buffer_start_ += buffer_.size();
  // A buffer never reaches past the limit; one byte past it is read only
  // to see whether the data ends there.
  const std::size_t before_limit =
      buffer_start_ < kMaxConfigBytes ? kMaxConfigBytes - buffer_start_ : 1;
  buffer_.resize(std::min(kReadChunk, before_limit));
  std::size_t got = 0;
  host::DosError error = files_.Read(handle_, buffer_.data(), buffer_.size(), &got);
  if (error != host::kDosOk) {
    if (run_ != nullptr) run_->NoteStopOnFile(RunControl::FileStep::kRead, kConfigFileName, error);
    StopWithError(ReportCodeFor(FileOperation::kReading, error));
  }
  if (run_ != nullptr) run_->PollBreak();
  if (got > 0 && buffer_start_ >= kMaxConfigBytes) {
    NoteDataStop(RunControl::DataStop::kNoEnd);
    StopWithError(kInputPastEndOfFile);
  }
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

void ConfigStream::NoteDataStop(RunControl::DataStop what) {
  if (run_ == nullptr) return;
  std::size_t offset = Offset();
  if (what == RunControl::DataStop::kValueTooLong) {
    offset = value_start_;
  } else if (what == RunControl::DataStop::kNoEnd) {
    offset = kMaxConfigBytes;
  } else if (position_ < buffer_.size()) {
    what = RunControl::DataStop::kEndOfData;  // the stream stays on the 0x1A
  }
  run_->NoteStopInData(kConfigFileName, what, value_, offset);
}

// The value is built as it is read, so that it is never copied: blanks
// and tabs before it are not taken in, blanks that might end it only once
// a byte after them shows that they do not.
HeldText ReadValue(ConfigStream& stream, host::TextMemory* texts) {
  stream.BeginValue();
  while (!stream.AtEnd() && stream.Peek() == ' ') stream.Skip();
  if (stream.AtEnd()) {
    stream.NoteDataStop(RunControl::DataStop::kFileEnds);
    StopWithError(kInputPastEndOfFile);
  }
  stream.MarkValueStart();

  TextBuilder value(texts);
  Collected collected(stream);
  if (stream.Peek() == '"') {
    stream.Skip();
    while (!stream.AtEnd() && stream.Peek() != '"') {
      if (stream.Peek() != '\0') {
        collected.Count();
        value.Add(stream.Peek());
      }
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
    return value.Finish();
  }

  // Unquoted: the collected bytes less blanks and tabs at the start and
  // blanks at the end, or, when they then begin with a double quote, what
  // follows it up to the next one.
  enum class Part { kStart, kPlain, kQuoted, kAfterQuote } part = Part::kStart;
  std::size_t blanks = 0;  // blanks collected after the last other byte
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
    collected.Count();
    switch (part) {
      case Part::kStart:
        if (byte == ' ' || byte == '\t') break;
        if (byte == '"') {
          part = Part::kQuoted;
        } else {
          part = Part::kPlain;
          value.Add(byte);
        }
        break;
      case Part::kPlain:
        if (byte == ' ') {
          ++blanks;
        } else {
          value.AddRepeated(' ', blanks);
          blanks = 0;
          value.Add(byte);
        }
        break;
      case Part::kQuoted:
        if (byte == '"') {
          part = Part::kAfterQuote;
        } else {
          value.Add(byte);
        }
        break;
      case Part::kAfterQuote: break;
    }
  }
  return value.Finish();
}

namespace {

// What is kept of each value as it is read, beside the record: only the
// sysop's check asks for it, so a run links none of it.
using ExtentSink = void (*)(std::vector<ValueExtent>* extents, std::size_t begin,
                            std::size_t end, const HeldText& value);

void AddExtent(std::vector<ValueExtent>* extents, std::size_t begin, std::size_t end,
               const HeldText& value) {
  std::string bytes;
  extents->push_back({begin, end, std::string(value.View(bytes))});
}

ConfigRecord ReadValues(RunControl& run, host::TextMemory* texts, ExtentSink sink,
                        std::vector<ValueExtent>* extents) {
  BoardFiles& files = run.files();
  run.PollBreak();
  host::FileHandle handle = -1;
  if (host::DosError error = files.OpenRead(kConfigFileName, /*plain_only=*/true, &handle)) {
    run.NoteStopOnFile(RunControl::FileStep::kOpen, kConfigFileName, error);
    StopWithError(ReportCodeFor(FileOperation::kOpenForReading, error));
  }

  ConfigRecord record;
  ConfigStream stream(files.seam(), handle, &run);
  for (HeldText& value : record.values) {
    run.PollBreak();
    const std::size_t begin = stream.Offset();
    value = ReadValue(stream, texts);
    if (sink != nullptr) sink(extents, begin, stream.Offset(), value);
  }

  run.PollBreak();
  // A close that fails is not tried again by the stop's ending.
  if (host::DosError error = files.Close(handle)) {
    run.NoteStopOnFile(RunControl::FileStep::kClose, kConfigFileName, error);
    StopWithError(ReportCodeFor(FileOperation::kReading, error));
  }
  return record;
}

}  // namespace

ConfigRecord ReadConfiguration(RunControl& run, host::TextMemory* texts) {
  return ReadValues(run, texts, nullptr, nullptr);
}

ConfigRecord ReadConfiguration(RunControl& run, std::vector<ValueExtent>* extents,
                               host::TextMemory* texts) {
  return ReadValues(run, texts, extents != nullptr ? &AddExtent : nullptr, extents);
}

}  // namespace morvelti
