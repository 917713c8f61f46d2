#pragma once

#include <string_view>

#include "headers/header_template.h"
#include "stop/run_control.h"

namespace morvelti {

// The line labels of the two stretches a header file spans: its opening,
// and its writing and closing.
struct HeaderFileLabels {
  int opening;
  int writing;
};

// Whether a header file path is a valid DOS file name: no forbidden byte,
// no colon except after a drive letter, at most 129 bytes as written.
// WriteHeaderFile also holds the path completed with drive and current
// directory to 129 bytes.
bool IsValidHeaderPath(std::string_view path);

// Writes the header file at `path` whole: under a temporary name in its
// directory, renamed over the old file only when every byte is written, the
// file is closed and its data is on the disk. The renames wait for a batch
// of finished files (InstallHeaderFiles, or a stop, puts them in place).
// Any failure stops the run and leaves the old file as it was. The opening
// reports `labels.opening`, the rest `labels.writing`.
void WriteHeaderFile(RunControl& run, std::string_view path,
                     const HeaderTemplate& header, HeaderFileLabels labels);

// Puts every finished header file in place, with `durable_names` durable
// with its directory; a failure stops the run.
void InstallHeaderFiles(RunControl& run, bool durable_names = true);

}  // namespace morvelti
