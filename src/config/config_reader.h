#pragma once

// src/config: MORVELTI.CFG and the ConfigRecord read from it.

#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "host/text_memory.h"
#include "stop/held_text.h"
#include "stop/report_codes.h"
#include "stop/run_control.h"

namespace morvelti {

inline constexpr std::string_view kConfigFileName = "MORVELTI.CFG";

// The most bytes that the 22 values of a sound configuration take: each at
// its longest, between double quotes, with its CR LF. The reader looks at no
// byte past them: a file that has not given its 22 values by then (a huge
// or endless one) stops with "Input past end of file" at once, rather than
// after being read through; whatever follows value 22 is never read.
inline constexpr std::size_t kMaxConfigBytes = 22 * (kMaxTextLength + 4);

// A byte stream over an open file that ends at the physical end or at the
// first 0x1A, whichever comes first; once ended it stays ended. With a run,
// each buffer read is followed by a break poll, so a file without end (a
// device, a pipe that sends nothing) cannot hold the run: a read that a
// break signal cuts short ends in the break, not at the end of the data.
// Data past kMaxConfigBytes stops the run with 62 as soon as it is needed.
class ConfigStream {
 public:
  ConfigStream(host::DosFileSystem& files, host::FileHandle handle, RunControl* run = nullptr)
      : files_(files), handle_(handle), run_(run) {}

  bool AtEnd();
  char Peek();  // only when !AtEnd()
  void Skip() { ++position_; }
  /// How many bytes of the file were consumed so far.
  std::size_t Offset() const { return buffer_start_ + position_; }

  /// The reading of the next value begins; its first byte, past the
  /// blanks before it, is at Offset() by MarkValueStart.
  void BeginValue() { ++value_; }
  void MarkValueStart() { value_start_ = Offset(); }
  /// Before a stop on the data: tells the run what was found there, for
  /// the line beside the report. kFileEnds stands for either end of the
  /// data, the file's or a byte 0x1A; the stream tells them apart.
  void NoteDataStop(RunControl::DataStop what);

 private:
  void Fill();

  host::DosFileSystem& files_;
  host::FileHandle handle_;
  RunControl* run_;
  std::string buffer_;
  std::size_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::size_t position_ = 0;
  bool ended_ = false;
  // Which value is being read (1 for the first) and where it began, for
  // the line that names what a stop found.
  int value_ = 0;
  std::size_t value_start_ = 0;
};

// Reads the next value by the value rules; stops the run with 62 when the
// data ends before the value begins and with 5 when it grows too long.
// With `texts`, the value is laid down in that memory after the ones it
// holds; "Out of string space" when it does not fit.
HeldText ReadValue(ConfigStream& stream, host::TextMemory* texts = nullptr);

// One value as read, with the bytes of the file its reading consumed: from
// `begin` (the first byte after the previous value) up to `end`, the first
// byte left for the next value.
struct ValueExtent {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string value;
};

// Opens MORVELTI.CFG in the current directory and reads its 22 values, into
// `texts` when given.
ConfigRecord ReadConfiguration(RunControl& run, host::TextMemory* texts = nullptr);
// The same, and `extents` gets one entry per value read, also when the
// reading stops before value 22.
ConfigRecord ReadConfiguration(RunControl& run, std::vector<ValueExtent>* extents,
                               host::TextMemory* texts = nullptr);

}  // namespace morvelti
