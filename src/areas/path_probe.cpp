#include "areas/path_probe.h"

#include <cstdint>
#include <limits>

#include "host/dos_error.h"
#include "host/dos_path.h"

namespace morvelti {

namespace {

constexpr short kLowBits = 0x0F;

bool IsMissing(host::DosError dos_error) {
  return dos_error == host::kDosFileNotFound || dos_error == host::kDosPathNotFound;
}

// What an open for reading may meet in a path that exists and is probed
// all the same: a directory, a file it may not read, a file another
// program holds.
bool IsOrdinaryOpenRefusal(host::DosError dos_error) {
  return IsMissing(dos_error) || dos_error == host::kDosAccessDenied ||
         dos_error == host::kDosSharingViolation || dos_error == host::kDosLockViolation;
}

// The host's words for the probe or search that just failed.
std::string ReasonFor(host::DosFileSystem& files, host::DosError dos_error) {
  return files.Describe({}, dos_error).reason;
}

void SetFailure(std::optional<LookupFailure>* failure, LookupFailure::Kind kind,
          std::string_view path, std::string reason, host::DosError error = {}) {
  if (failure != nullptr)
    *failure = LookupFailure{kind, std::string(path), std::move(reason), error};
}

}  // namespace

std::string DescribeLookupFailure(const LookupFailure& failure) {
  std::string text =
      failure.kind == LookupFailure::Kind::kProbe ? "cannot probe " : "cannot search ";
  return text + failure.path + ": " + failure.reason;
}

void ProbePath(host::DosFileSystem& files, std::string_view path, short& result,
               std::optional<LookupFailure>* failure) {
  const auto kind = LookupFailure::Kind::kProbe;
  path = path.substr(0, path.find('\0'));
  host::FileHandle handle = -1;
  const host::DosError open_error = files.OpenRead(path, /*plain_only=*/false, &handle);
  if (open_error == host::kDosOk) {
    (void)files.Close(handle);  // the outcome of the close does not matter
    result = kProbeReadableFile;
    return;
  }
  // Taken now: the attribute lookup may meet errors of its own.
  std::string open_reason =
      IsOrdinaryOpenRefusal(open_error) ? std::string() : ReasonFor(files, open_error);
  std::uint8_t attributes = 0;
  if (host::DosError error = files.GetAttributes(path, &attributes)) {
    result = static_cast<short>(error.number() & kLowBits);
    if (!IsMissing(error)) {
      SetFailure(failure, kind, path, ReasonFor(files, error));
    } else if (!open_reason.empty()) {
      SetFailure(failure, kind, path, std::move(open_reason));
    }
    return;
  }
  result = static_cast<short>(attributes & kLowBits);
  // The path exists, but whether it is a file that opens is not known.
  if (!open_reason.empty()) SetFailure(failure, kind, path, std::move(open_reason));
}

short CountFiles(host::DosFileSystem& files, std::string_view pattern,
                 const short& attribute, std::optional<LookupFailure>* failure) {
  pattern = pattern.substr(0, pattern.find('\0'));
  host::DosError error = host::kDosOk;
  const std::size_t count =
      files.CountMatches(pattern, static_cast<std::uint8_t>(attribute & 0xFF), &error);
  if (error != host::kDosOk && !IsMissing(error)) {
    const std::string_view directory = pattern.substr(0, host::NameStart(pattern));
    SetFailure(failure, LookupFailure::Kind::kSearch, directory, ReasonFor(files, error), error);
  }
  // A count beyond the 16-bit range stays at its top instead of wrapping.
  constexpr std::size_t kMaxCount = std::numeric_limits<short>::max();
  return static_cast<short>(count < kMaxCount ? count : kMaxCount);
}

}  // namespace morvelti
