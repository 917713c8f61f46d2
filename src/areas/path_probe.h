#pragma once

#include <string_view>

#include "host/dos_file_system.h"

namespace morvelti {

// What ProbePath finds: a readable file, an ordinary directory, nothing in
// an existing directory, or nothing on the way. Any other value (1 to 15)
// is the low four attribute bits of a path that does not open, or the low
// four bits of another error number.
enum ProbeResult : short {
  kProbeReadableFile = -1,
  kProbeDirectory = 0,
  kProbeFileNotFound = 2,
  kProbePathNotFound = 3,
};

// Finds out what `path` names and stores it in `result`. Never fails and
// changes nothing. The whole path is probed, up to a byte 0x00 in it.
void ProbePath(host::DosFileSystem& files, std::string_view path, short& result);

// Counts the entries matching `pattern` (a directory path followed by a name
// that may hold "*" and "?") that pass the filter of `attribute`. Never
// fails: a missing directory or an invalid pattern counts 0. More matches
// than 32767 count 32767. The whole pattern is searched, up to a byte 0x00.
short CountFiles(host::DosFileSystem& files, std::string_view pattern,
                 const short& attribute);

}  // namespace morvelti
