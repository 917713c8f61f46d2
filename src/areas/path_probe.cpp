#include "areas/path_probe.h"

#include <cstdint>
#include <limits>

#include "host/dos_error.h"

namespace morvelti {

namespace {

constexpr short kLowBits = 0x0F;

}  // namespace

void ProbePath(host::DosFileSystem& files, std::string_view path, short& result) {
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

short CountFiles(host::DosFileSystem& files, std::string_view pattern,
                 const short& attribute) {
  pattern = pattern.substr(0, pattern.find('\0'));
  const auto search_attribute = static_cast<std::uint8_t>(attribute & 0xFF);
  std::size_t count = files.CountMatches(pattern, search_attribute);
  // A count beyond the 16-bit range stays at its top instead of wrapping.
  constexpr std::size_t kMaxCount = std::numeric_limits<short>::max();
  return static_cast<short>(count < kMaxCount ? count : kMaxCount);
}

}  // namespace morvelti
