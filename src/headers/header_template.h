#pragma once

#include <array>
#include <string>

#include "config/config_record.h"

namespace morvelti {

// The composed header lines H1 to H12, and the bytes of a header file made
// from them: eighteen lines, each followed by CR LF.
struct HeaderTemplate {
  std::array<std::string, 12> lines;  // lines[0] is H1
  std::string file_bytes;
};

// Builds H1 to H12 from the configuration and the header file bytes once.
// A line that would grow beyond the text limit stops the run with 5.
HeaderTemplate ComposeHeaderTemplate(const ConfigRecord& config);

}  // namespace morvelti
