#pragma once

#include <optional>
#include <string>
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

// A probe or a count that could not find out what it was asked for a
// reason other than "not found" or "no match" (access denied, a name too
// long, a device error, no free handle). Its result stands as it is; the
// failure is only told.
struct LookupFailure {
  enum class Kind { kProbe, kSearch };
  Kind kind = Kind::kProbe;
  std::string path;    // the DOS path probed, or the directory searched
  std::string reason;  // the host's words
  host::DosError error{};  // of a search: the DOS error it met
};

// "cannot probe PATH: REASON" or "cannot search PATH: REASON".
std::string DescribeLookupFailure(const LookupFailure& failure);

// Finds out what `path` names and stores it in `result`. Never fails and
// changes nothing. The whole path is probed, up to a byte 0x00 in it. When
// the probe failed for another reason than a missing path, and `failure`
// is given, it is set.
void ProbePath(host::DosFileSystem& files, std::string_view path, short& result,
               std::optional<LookupFailure>* failure = nullptr);

// Counts the entries matching `pattern` (a directory path followed by a name
// that may hold "*" and "?") that pass the filter of `attribute`. Never
// fails: a missing directory or an invalid pattern counts 0. More matches
// than 32767 count 32767. The whole pattern is searched, up to a byte 0x00.
// When the directory exists but cannot be listed, and `failure` is given,
// it is set.
short CountFiles(host::DosFileSystem& files, std::string_view pattern,
                 const short& attribute,
                 std::optional<LookupFailure>* failure = nullptr);

}  // namespace morvelti
