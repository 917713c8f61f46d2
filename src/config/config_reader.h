#pragma once

#include <string>
#include <string_view>

#include "config/config_record.h"
#include "run/run_control.h"

namespace morvelti {

inline constexpr std::string_view kConfigFileName = "MORVELTI.CFG";

// A byte stream over an open file that ends at the physical end or at the
// first 0x1A, whichever comes first; once ended it stays ended.
class ConfigStream {
 public:
  ConfigStream(host::DosFileSystem& files, host::FileHandle handle)
      : files_(files), handle_(handle) {}

  bool AtEnd();
  char Peek();  // only when !AtEnd()
  void Skip() { ++position_; }

 private:
  void Fill();

  host::DosFileSystem& files_;
  host::FileHandle handle_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// Reads the next value by the value rules; stops the run with 62 when the
// data ends before the value begins and with 5 when it grows too long.
std::string ReadValue(ConfigStream& stream);

// Opens MORVELTI.CFG in the current directory and reads its 22 values.
ConfigRecord ReadConfiguration(RunControl& run);

}  // namespace morvelti
