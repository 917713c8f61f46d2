#include "areas/path_probe.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "areas/name_match.h"
#include "host/dos_error.h"

namespace morvelti {

namespace {

constexpr short kLowBits = 0x0F;

// Where the directory part of a pattern ends: after its last separator, or
// after a drive letter and colon when there is none.
std::size_t NameStart(std::string_view pattern) {
  std::size_t last = pattern.find_last_of("\\/");
  if (last != std::string_view::npos) return last + 1;
  if (pattern.size() >= 2 && pattern[1] == ':') return 2;
  return 0;
}

}  // namespace

void ProbePath(host::DosFiles& files, std::string_view path, short& result) {
  host::FileHandle handle = -1;
  if (files.OpenRead(path, &handle) == host::kDosOk) {
    (void)files.Close(handle);  // the outcome of the close does not matter
    result = kProbeReadableFile;
    return;
  }
  std::uint8_t attributes = 0;
  if (int error = files.GetAttributes(path, &attributes)) {
    result = static_cast<short>(error & kLowBits);
    return;
  }
  result = static_cast<short>(attributes & kLowBits);
}

short CountFiles(host::DosFiles& files, std::string_view pattern,
                 const short& attribute) {
  pattern = pattern.substr(0, pattern.find('\0'));
  const auto search_attribute = static_cast<std::uint8_t>(attribute & 0xFF);
  std::size_t name_start = NameStart(pattern);
  std::string_view directory = pattern.substr(0, name_start);
  std::string_view name_pattern = pattern.substr(name_start);
  if (name_pattern.empty()) return 0;
  // The search works on its own listing, so a search the caller has under
  // way is not disturbed.
  std::vector<host::DosEntry> entries;
  if (files.ListEntries(directory, &entries) != host::kDosOk) return 0;
  std::size_t count =
      CountMatchingEntries(entries, name_pattern, search_attribute);
  // A count beyond the 16-bit range stays at its top instead of wrapping.
  constexpr std::size_t kMaxCount = std::numeric_limits<short>::max();
  return static_cast<short>(count < kMaxCount ? count : kMaxCount);
}

}  // namespace morvelti
