#include "host/posix_win32/dos_files.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "host/dos_error.h"
#include "host/dos_path.h"
#include "host/posix_win32/dos_names.h"
#include "host/posix_win32/name_match.h"

namespace morvelti::host {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The directory part of a host path, without a copy: "." for a bare name,
// the root itself ("/", "C:\", "C:") for a name in a root.
std::string_view DirectoryPartOf(std::string_view path) {
  std::size_t start = NameStart(path);
  if (start == 0) return ".";
  if (start == 1 || (start <= 3 && path[1] == ':')) return path.substr(0, start);
  return path.substr(0, start - 1);
}

void SplitHostPath(const std::string& path, std::string* directory,
                   std::string* name) {
  *name = path.substr(NameStart(path));
  *directory = std::string(DirectoryPartOf(path));
}

constexpr std::string_view kTemporarySuffix = ".morvelti-new";
// The file in an area directory whose lock every run that writes there
// takes; hidden from the 8.3 view, as its name has no 8.3 form.
constexpr std::string_view kLockFileName = ".morvelti-lock";

// Whether a host name is that of a temporary file of a replacement.
bool IsTemporaryName(std::string_view name) {
  return name.size() > kTemporarySuffix.size() + 1 && name[0] == '.' &&
         name.substr(name.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}

// Adds `name` to a host path as its last component, after `separator`.
void Join(std::string* host, std::string_view name, char separator) {
  if (!host->empty() && host->back() != '/' && host->back() != '\\' &&
      !(host->size() == 2 && (*host)[1] == ':'))
    *host += separator;
  *host += name;
}

// A host path with `name` added as its last component, after `separator`.
std::string Joined(const std::string& host, std::string_view name, char separator) {
  std::string joined = host;
  Join(&joined, name, separator);
  return joined;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether DOS refuses `component` as a name: a byte no name may hold, the
// wildcards among them.
bool IsRefusedName(std::string_view component) {
  for (char c : component) {
    if (IsForbiddenNameByte(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Whether a host name ends in "." and `extension` (folded).
bool HasExtension(std::string_view name, std::string_view extension) {
  const std::size_t start = name.size() - extension.size();
  return name.size() > extension.size() && name[start - 1] == '.' &&
         EqualsIgnoringCase(std::string_view(name.data() + start, extension.size()), extension);
}

// What a host entry is in the 8.3 view: its name there (a long name is
// seen by its 8.3 alias where the volume keeps one) and attribute word;
// false for an entry that the view does not show.
bool DosViewOf(const HostEntry& entry, std::string_view* name, std::uint8_t* attributes) {
  if (IsEightDotThree(entry.name)) {
    *name = entry.name;
  } else if (!entry.short_name.empty() && IsEightDotThree(entry.short_name)) {
    *name = entry.short_name;
  } else {
    return false;
  }
  *attributes = entry.dos_attributes
                    ? *entry.dos_attributes
                    : AttributesOf(entry.name, entry.kind, entry.owner_writable);
  return true;
}

}  // namespace

// Inline: the listing asks it of every entry.
inline bool DosFiles::Listing::Covers(std::string_view name) const {
  return only_extension.empty() || HasExtension(name, only_extension);
}

void DosFiles::Listing::Add(std::string_view name) {
  auto [it, added] = by_folded_name.try_emplace(Folded(name), name);
  // Of several names that differ only in case, the first in byte order wins.
  if (!added && name < it->second) it->second = name;
}

DosFiles::DosFiles(HostFiles& host, DriveTable drives)
    : host_(host), drives_(std::move(drives)) {}

// The extension of a host name, folded; empty for a name without one.
std::string ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return Folded(name.substr(dot + 1));
}

// The listing that answers a lookup of `name` in the directory: the one
// kept, when it covers the name; otherwise the directory's names with the
// name's extension, listed now, so that a directory of many other files
// costs no room.
const DosFiles::Listing& DosFiles::ListingOf(const std::string& host_directory,
                                            std::string_view name) {
  auto [it, added] = listings_.try_emplace(host_directory);
  if (added || !it->second.Covers(name)) {
    Listing& listing = it->second = Listing{};
    listing.only_extension = ExtensionOf(name);
    listing.ok = host_.Visit(host_directory, /*write_bits=*/false,
                             [&listing](const HostEntry& entry) {
                               if (listing.Covers(entry.name)) listing.Add(entry.name);
                             }) == kDosOk;
    if (!listing.ok) listing.by_folded_name.clear();
  }
  return it->second;
}

// The first name in the directory that equals `name` without regard to
// case; `name` itself when there is none.
std::string DosFiles::MatchInListing(const std::string& host_directory,
                                     const std::string& name) {
  const Listing& listing = ListingOf(host_directory.empty() ? "." : host_directory, name);
  if (!listing.ok) return name;
  auto it = listing.by_folded_name.find(Folded(name));
  return it == listing.by_folded_name.end() ? name : it->second;
}

void DosFiles::Remember(const std::string& host_path) {
  if (listings_.empty()) return;
  // Mostly in the directory of the file before.
  const std::string_view directory = DirectoryPartOf(host_path);
  if (remembered_directory_ == nullptr || *remembered_directory_ != directory) {
    auto it = listings_.find(directory);
    if (it == listings_.end()) return;
    remembered_directory_ = &it->first;
    remembered_listing_ = &it->second;
  }
  if (!remembered_listing_->ok) return;
  const std::string_view name = std::string_view(host_path).substr(NameStart(host_path));
  if (remembered_listing_->Covers(name)) remembered_listing_->Add(name);
}

DosError DosFiles::FindCurrentPlace() {
  if (current_place_) return kDosOk;
  CurrentPlace place;
  if (DosError error = host_.FullPath("", &place.host)) return error;
  const std::string& current = place.host;
  // The drive whose directory holds the current directory (the deepest,
  // when several do), and the part of it below that directory.
  std::size_t deepest = 0;
  for (const auto& [letter, root] : drives_.roots()) {
    std::string full;
    if (host_.FullPath(root, &full) != kDosOk) continue;
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    const bool holds = current == full ||
                       (current.rfind(full, 0) == 0 &&
                        (full == "/" || current[full.size()] == '/'));
    if (!holds || (place.drive != 0 && full.size() <= deepest)) continue;
    place.drive = letter;
    deepest = full.size();
    place.below = current.substr(full == "/" ? 0 : full.size());
  }
  for (char& c : place.below) {
    if (c == '/') c = '\\';
  }
  current_place_ = std::move(place);
  return kDosOk;
}

DosError DosFiles::CompletePath(std::string_view path, std::string* completed) {
  path = path.substr(0, path.find('\0'));  // a NUL ends a DOS path
  if (drives_.native()) return host_.FullPath(std::string(path), completed);
  if (DosError error = FindCurrentPlace()) return error;
  const char drive = current_place_->drive;
  const std::string& below = current_place_->below;

  const bool has_drive = path.size() >= 2 && path[1] == ':' &&
                         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (has_drive) {
    std::string_view rest = path.substr(2);
    if (!rest.empty() && IsSeparator(rest[0])) {
      *completed = std::string(path);
    } else {
      // Another drive's current directory is its root.
      const char letter = FoldCase(path[0]);
      *completed = std::string(path.substr(0, 2)) + (letter == drive ? below : "") + "\\" +
                   std::string(rest);
    }
  } else if (drive == 0) {
    *completed = std::string(path);
    if (path.empty() || !IsSeparator(path[0])) {
      const std::string& current = current_place_->host;
      const bool ends_in_separator = current.empty() || current.back() == '/';
      *completed = current + (ends_in_separator ? "" : "/") + std::string(path);
    }
  } else if (!path.empty() && IsSeparator(path[0])) {
    *completed = std::string{drive, ':'} + std::string(path);
  } else {
    *completed = std::string{drive, ':'} + below + "\\" + std::string(path);
  }
  return kDosOk;
}

std::string DosFiles::HostPathOf(std::string_view path) {
  std::string host;
  if (ToHostPath(path, &host) != kDosOk) return std::string(path);
  if (host.rfind("./", 0) == 0) host.erase(0, 2);  // a name in the current directory
  std::string full;
  return host_.FullPath(host, &full) == kDosOk ? full : host;
}

DosError DosFiles::ToHostPath(std::string_view path, std::string* host_path) {
  std::optional<LastLook> last;
  return Resolve(path, host_path, &last);
}

// The name `name` in the host directory `directory` that a path's
// directory part was found to be, looked up as Resolve looks up a path's
// last component there: exactly first, then, when it is missing as spelt,
// without regard to case in the directory's listing. A look that fails
// otherwise is the outcome, as it is when Resolve has walked to the
// directory.
void DosFiles::ResolveName(const std::string& directory, std::string_view name,
                           std::string* host_path, std::optional<LastLook>* last) {
  std::string exact;
  exact.reserve(directory.size() + 1 + name.size());
  exact = directory;
  Join(&exact, name, HostSeparator());
  LastLook look;
  look.error = host_.Stat(exact, &look.stat);
  if (look.error != kDosFileNotFound) {
    *last = look;
    *host_path = std::move(exact);
    return;
  }
  const std::string matched = MatchInListing(directory, std::string(name));
  if (matched == name) {
    *last = look;
    *host_path = std::move(exact);
  } else {
    *host_path = Joined(directory, matched, HostSeparator());
  }
}

DosError DosFiles::Resolve(std::string_view path, std::string* host_path,
                      std::optional<LastLook>* last) {
  last->reset();
  path = path.substr(0, path.find('\0'));  // a NUL ends a DOS path
  const char separator = HostSeparator();
  // A path spelt as the one resolved before it up to its name (the header
  // files of a pass, one after another) is in the directory found then:
  // only the name is looked at.
  if (last_directory_) {
    const std::size_t name_start = NameStart(path);
    const std::string_view name = path.substr(name_start);
    if (!name.empty() && name != "." && name != ".." &&
        path.substr(0, name_start) == last_directory_->dos && !IsRefusedName(name)) {
      ResolveName(last_directory_->host, name, host_path, last);
      return kDosOk;
    }
  }
  const bool has_drive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
  std::size_t pos = has_drive ? 2 : 0;
  const bool from_root = pos < path.size() && IsSeparator(path[pos]);
  if (from_root) ++pos;
  std::string root;
  if (drives_.native()) {
    // The host has drive letters of its own and completes a path as DOS
    // does: "C:" alone is drive C's current directory, a leading "\" the
    // current drive's root.
    if (has_drive) root = std::string(path.substr(0, 2));
    if (from_root) root += '\\';
  } else if (has_drive || from_root) {
    char letter = has_drive ? FoldCase(path[0]) : 0;
    bool current_directory = false;
    if (!has_drive || !from_root) {
      // A path without its drive, or without its drive's directory, starts
      // from where the run stands.
      if (DosError error = FindCurrentPlace()) return error;
      if (has_drive) {
        current_directory = letter == current_place_->drive;
      } else {
        letter = current_place_->drive;
      }
    }
    if (current_directory) {
      root.clear();  // the current drive's current directory is the host's
    } else if (letter == 0) {
      root = "/";  // no drive holds the current directory: the host's root
    } else {
      // The drive's root; it is also any other drive's current directory.
      std::optional<std::string> drive_root = drives_.RootOf(letter);
      if (!drive_root) return kDosPathNotFound;
      root = drive_root->empty() ? "/" : *drive_root;
    }
  }
  std::vector<std::string_view> components;
  std::size_t last_start = pos;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view component = path.substr(pos, end - pos);
    bool at_end = end >= path.size() || end + 1 == path.size();
    if (component.empty()) {
      if (!at_end) return kDosPathNotFound;  // "\\" inside a path
      break;
    }
    components.push_back(component);
    last_start = pos;
    pos = end + 1;
  }
  if (components.empty()) {
    *host_path = root.empty() ? "." : root;
    return kDosOk;
  }
  // A name that DOS refuses names nothing, whatever the host would make of
  // it: on the way, the path is not found; at the end, the file is not
  // found when its directory is there.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (IsRefusedName(components[i])) return kDosPathNotFound;
  }
  if (IsRefusedName(components.back())) {
    std::string directory;
    std::optional<LastLook> look;
    if (DosError error = Resolve(path.substr(0, last_start), &directory, &look))
      return error == kDosFileNotFound ? kDosPathNotFound : error;
    if (!look) {
      look.emplace();
      look->error = host_.Stat(directory, &look->stat);
    }
    if (look->error == kDosOk)
      return look->stat.kind == EntryKind::kDirectory ? kDosFileNotFound : kDosPathNotFound;
    return look->error == kDosFileNotFound ? kDosPathNotFound : look->error;
  }

  // The directory of a path whose last component was found, or found
  // missing, is known for the paths that follow in it.
  auto keep_directory = [&] {
    if (components.size() < 2) return;
    const std::string_view dos = path.substr(0, last_start);
    if (last_directory_ && last_directory_->dos == dos) return;
    last_directory_ = KnownDirectory{std::string(dos), std::string(DirectoryPartOf(*host_path))};
  };

  // The path as spelt, with one look at it: when that finds it, or finds
  // only its last component missing, no directory needs listing.
  std::string exact;
  exact.reserve(root.size() + path.size() + 1);
  exact = root;
  for (std::string_view component : components) Join(&exact, component, separator);
  LastLook look;
  look.error = host_.Stat(exact, &look.stat);
  std::string directory, last_name;
  if (look.error == kDosOk) {
    *last = look;
    *host_path = std::move(exact);
    keep_directory();
    return kDosOk;
  }
  if (look.error == kDosFileNotFound) {
    SplitHostPath(exact, &directory, &last_name);
  } else {
    // A directory on the way is missing as spelt: each one is looked for
    // in turn, exactly first, then without regard to case.
    directory = root;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      std::string name(components[i]);
      if (name != "." && name != "..") {
        std::string key = directory + '\0' + name;
        auto known = resolved_directories_.find(key);
        if (known != resolved_directories_.end()) {
          name = known->second;
        } else {
          HostStat stat;
          if (host_.Stat(Joined(directory, name, separator), &stat) != kDosOk)
            name = MatchInListing(directory, name);
          resolved_directories_.emplace(std::move(key), name);
        }
      }
      directory = Joined(directory, name, separator);
    }
    last_name = std::string(components.back());
    std::string spelt = Joined(directory, last_name, separator);
    if (spelt == exact) {
      // Every directory on the way was there as spelt after all.
      *last = look;
      *host_path = exact;
      return kDosOk;
    }
    look.error = host_.Stat(spelt, &look.stat);
    if (look.error != kDosFileNotFound) {
      *last = look;
      *host_path = spelt;
      if (look.error == kDosOk) keep_directory();
      return kDosOk;
    }
  }
  // Only the last component is missing as spelt.
  std::string name = last_name;
  if (name != "." && name != "..") name = MatchInListing(directory, last_name);
  if (name == last_name) *last = look;
  *host_path = Joined(directory, name, separator);
  keep_directory();
  return kDosOk;
}

FileFacts DosFiles::Describe(std::string_view path, DosError dos_error) {
  // The reason first: finding the host path makes host calls of its own.
  FileFacts facts;
  const bool has_drive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
  if (has_drive && !drives_.native() && !drives_.RootOf(FoldCase(path[0]))) {
    // Whatever the call met, the path names nothing on this host.
    const std::string letter(1, FoldCase(path[0]));
    facts.reason = "drive " + letter + ": has no MORVELTI_DRIVE_" + letter +
                   " variable, so it does not exist";
  } else if (!refusal_.empty()) {
    facts.reason = std::exchange(refusal_, {});
  } else if (dos_error != kDosOk) {
    facts.reason = HostReason(dos_error);
  }
  if (!path.empty()) facts.host_path = HostPathOf(path);
  return facts;
}

std::string DosFiles::HostReason(DosError dos_error) {
  std::string reason = host_.FailureReason();
  return reason.empty() ? "DOS error " + std::to_string(dos_error.number()) : reason;
}

DosError DosFiles::OpenRead(std::string_view path, bool plain_only, FileHandle* handle) {
  std::string host;
  if (DosError error = ToHostPath(path, &host)) return error;
  return host_.OpenRead(host, plain_only, handle);
}

DosError DosFiles::Read(FileHandle handle, char* buffer, std::size_t size,
                   std::size_t* got) {
  return host_.Read(handle, buffer, size, got);
}

DosError DosFiles::Close(FileHandle handle) { return host_.Close(handle); }

DosError DosFiles::GetAttributes(std::string_view path, std::uint8_t* attributes) {
  std::string host;
  std::optional<LastLook> last;
  if (DosError error = Resolve(path, &host, &last)) return error;
  HostStat stat;
  if (last) {
    if (last->error) return last->error;
    stat = last->stat;
  } else if (DosError error = host_.Stat(host, &stat)) {
    return error;
  }
  std::string directory, name;
  SplitHostPath(host, &directory, &name);
  *attributes = stat.dos_attributes ? *stat.dos_attributes
                                     : AttributesOf(name, stat.kind, stat.owner_writable);
  return kDosOk;
}

DosError DosFiles::ListEntries(std::string_view directory, std::vector<DosEntry>* entries,
                          bool read_only_bits) {
  entries->clear();
  std::string host;
  if (DosError error = ToHostPath(directory, &host)) return error;
  entries->push_back(DosEntry{".", kAttrDirectory});
  entries->push_back(DosEntry{"..", kAttrDirectory});
  const DosError error = host_.Visit(host, read_only_bits, [entries](const HostEntry& entry) {
    std::string_view dos_name;
    std::uint8_t attributes = 0;
    if (DosViewOf(entry, &dos_name, &attributes))
      entries->push_back(DosEntry{std::string(dos_name), attributes});
  });
  if (error) entries->clear();
  return error;
}

DosError DosFiles::BeginReplace(std::string_view path, Replacement* replacement) {
  std::string target;
  std::optional<LastLook> last;
  if (DosError error = Resolve(path, &target, &last)) return error;
  HostStat stat;
  DosError error = last ? last->error : host_.Stat(target, &stat);
  if (last) stat = last->stat;
  bool exists = error == kDosOk;
  if (!exists && error != kDosFileNotFound) return error;
  refusal_.clear();
  if (exists && stat.kind != EntryKind::kFile) {
    refusal_ = stat.kind == EntryKind::kDirectory ? "a directory stands in its place"
                                                  : "it is no ordinary file";
    return kDosAccessDenied;
  }
  if (exists && !stat.owner_writable) {
    refusal_ = "the file is read-only";
    return kDosAccessDenied;
  }
  // A file this process may not write, or one another program holds, is
  // refused here, at the opening, as an open of the file itself would be;
  // the rename would replace it all the same, or only say "denied".
  if (exists && !stat.shown_writable) {
    if (DosError refused = host_.CheckWritable(target)) return refused;
  }

  // A leading dot keeps the temporary file out of the board's 8.3 view; the
  // process's own part and a count make its name one no other run takes.
  if (unique_part_.empty()) unique_part_ = host_.UniqueNamePart();
  const std::size_t name_start = NameStart(target);
  char count[24];
  const std::string_view number(
      count, static_cast<std::size_t>(
                 std::to_chars(count, count + sizeof count, ++temporaries_made_).ptr - count));
  std::string temp;
  temp.reserve(target.size() + unique_part_.size() + number.size() + kTemporarySuffix.size() + 3);
  temp.append(target, 0, name_start).append(1, '.').append(target, name_start);
  temp.append(1, '.').append(unique_part_).append(1, '-').append(number).append(kTemporarySuffix);
  // A new file is made as any other; a replacement takes the old file's
  // permission bits.
  auto create = [&](FileHandle* made) {
    return host_.CreateNew(temp, exists ? stat.mode : 0666, /*exact_mode=*/exists, made);
  };
  FileHandle handle = -1;
  error = create(&handle);
  if (error == kDosAccessDenied) {
    // Left by a killed run whose process id this one now has: with the
    // board's lock held, no live run writes here. Where nothing is removed
    // (a directory this user may not write in), the creation's own words
    // are the reason told, not the removal's.
    std::string create_reason = host_.FailureReason();
    if (host_.Remove(temp) == kDosOk) {
      error = create(&handle);
    } else {
      refusal_ = std::move(create_reason);
    }
  }
  if (error == kDosFileNotFound) error = kDosPathNotFound;
  if (error) return error;
  // A replacement has the old file's owner and group too, so that whoever
  // could read it before still can. Where this process may not give them
  // (another user's file, a group it is not in), the old file is written
  // over where it stands, and keeps them.
  if (exists && stat.owner && host_.GiveOwner(handle, temp, *stat.owner) != kDosOk) {
    RemoveTemporary(handle, temp);
    error = host_.OpenInPlace(target, stat.owner, &handle);
    if (error) {
      refusal_ = "a new file may not have its owner and group, and it may not be written in "
                 "place: " + HostReason(error);
      return error;
    }
    *replacement = Replacement{std::move(target), {}, handle, true, std::string(path),
                               /*in_place=*/true};
    return kDosOk;
  }
  *replacement = Replacement{std::move(target), std::move(temp), handle, true, std::string(path)};
  return kDosOk;
}

DosError DosFiles::Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) {
  DosError error;
  if (bytes.memory != nullptr) {
    error = WriteInPieces(bytes, written, [&](const char* data, std::size_t size,
                                              std::size_t* got) {
      return host_.Write(replacement.handle, data, size, got);
    });
  } else {
    error = host_.Write(replacement.handle, bytes.data, bytes.size, written);
  }
  replacement.size += *written;
  return error;
}

void DosFiles::Abandon(Replacement& replacement) {
  if (!replacement.open) return;
  replacement.open = false;
  Discard(replacement);
}

// Closes a file that is not to be installed: a temporary file is removed,
// one written in place stays as it stands.
void DosFiles::Discard(const Replacement& file) {
  if (file.in_place) {
    host_.Close(file.handle);
  } else {
    RemoveTemporary(file.handle, file.temp);
  }
}

// Closes a temporary file and removes it, when its name still holds it:
// what another user put there is left alone. It is closed first, as a host
// may not remove a file that is open.
void DosFiles::RemoveTemporary(FileHandle handle, const std::string& temp) {
  const bool same = host_.CheckSameFile(handle, temp) == kDosOk;
  host_.Close(handle);
  if (same) host_.Remove(temp);
}

void DosFiles::NoteInstallFailure(std::string path, std::string host_path, std::string reason,
                                  bool directory) {
  if (install_failed_) return;
  install_failed_ = true;
  // The host path in full, as HostPathOf gives it.
  if (host_path.rfind("./", 0) == 0) host_path.erase(0, 2);
  std::string full;
  if (host_.FullPath(host_path, &full) == kDosOk) host_path = std::move(full);
  if (install_failure_ != nullptr)
    *install_failure_ =
        InstallFailure{std::move(path), FileFacts{std::move(host_path), std::move(reason)},
                       directory};
}

// Renames a synced file over its target, when its temporary name still
// holds the file written; closes it either way.
DosError DosFiles::InstallFinished(const Replacement& file) {
  if (file.in_place) {
    // Written, cut and synced where it stands: nothing to rename.
    const DosError error = host_.Close(file.handle);
    if (error != kDosOk) NoteInstallFailure(file.path, file.target, HostReason(error));
    return error;
  }
  const DosError same = host_.CheckSameFile(file.handle, file.temp);
  if (same != kDosOk) {
    std::string directory, name;
    SplitHostPath(file.temp, &directory, &name);
    NoteInstallFailure(file.path, file.target,
                       "temporary file " + name + ": " +
                           (same == kDosAccessDenied ? "replaced by another file"
                                                     : HostReason(same)));
    host_.Close(file.handle);
    return kDosAccessDenied;
  }
  DosError error = host_.Close(file.handle);
  if (error == kDosOk) error = host_.Rename(file.temp, file.target);
  if (error != kDosOk) {
    NoteInstallFailure(file.path, file.target, HostReason(error));
    host_.Remove(file.temp);
  }
  return error;
}

DosError DosFiles::Install(std::span<Replacement> batch, bool durable_names,
                      InstallFailure* failure) {
  // What an install failed on is this install's: the first failure of it.
  install_failure_ = failure;
  install_failed_ = false;
  DosError error = kDosOk;
  if (!batch.empty()) {
    sync_handles_.clear();
    std::size_t failed = 0;
    for (const Replacement& file : batch) {
      // A file written in place is cut to its new length first, so that
      // its sync makes the length durable with its bytes.
      if (file.in_place && (error = host_.CutTo(file.handle, file.size)) != kDosOk) {
        failed = sync_handles_.size();
        break;
      }
      sync_handles_.push_back(file.handle);
    }
    // No rename before every file's data is on the disk: a power cut then
    // leaves each target with its old contents or its new, never empty.
    if (error == kDosOk) error = host_.SyncFiles(sync_handles_, &failed);
    if (error != kDosOk && failed < batch.size())
      NoteInstallFailure(batch[failed].path, batch[failed].target, HostReason(error));
    for (Replacement& file : batch) {
      file.open = false;
      if (error != kDosOk) {
        Discard(file);
        continue;
      }
      error = InstallFinished(file);
      // A file written in place keeps its name: no new name to look up or
      // make durable.
      if (error != kDosOk || file.in_place) continue;
      // Its name is known from now on, so that a lookup of another
      // spelling finds it.
      Remember(file.target);
      // Mostly the directory of the file before it.
      const std::size_t start = NameStart(file.target);
      if (!last_prefix_known_ || std::string_view(file.target).substr(0, start) != last_prefix_) {
        std::string directory, name;
        SplitHostPath(file.target, &directory, &name);
        // The DOS directory's text is made only for a directory new here.
        directories_to_sync_.try_emplace(
            directory, std::string_view(file.path).substr(0, NameStart(file.path)));
        last_prefix_.assign(file.target, 0, start);
        last_prefix_known_ = true;
      }
    }
  }
  // What was renamed is made durable even when a later file failed.
  if (durable_names) {
    for (const auto& [directory, dos_directory] : directories_to_sync_) {
      const DosError sync_error = host_.SyncDirectory(directory);
      if (error == kDosOk && sync_error != kDosOk) {
        error = sync_error;
        NoteInstallFailure(dos_directory, directory, HostReason(sync_error), /*directory=*/true);
      }
    }
    directories_to_sync_.clear();
    last_prefix_known_ = false;
  }
  install_failure_ = nullptr;
  return error;
}

// Whether a temporary file's name is one this process made: its unique
// part follows the target's name. Another run's, or one left by a run
// that ended, is not.
bool DosFiles::IsOwnTemporary(std::string_view name) {
  if (unique_part_.empty()) unique_part_ = host_.UniqueNamePart();
  const std::size_t end = name.size() - kTemporarySuffix.size();
  const std::size_t dash = name.rfind('-', end);
  if (dash == std::string_view::npos || dash < unique_part_.size() + 1) return false;
  const std::size_t start = dash - unique_part_.size();
  return name[start - 1] == '.' && name.substr(start, unique_part_.size()) == unique_part_;
}

// Removes `entry` of the directory when it is a temporary file that a run
// which ended left there; true when it is a temporary file, removed or not.
// The lock of the directory is held: no other live run has one there.
bool DosFiles::SweepEntry(const std::string& host_directory, std::string_view directory,
                          const HostEntry& entry) {
  if (entry.kind != EntryKind::kFile || !IsTemporaryName(entry.name)) return false;
  if (IsOwnTemporary(entry.name)) return true;  // this run's, waiting
  // A failure changes nothing: the file only takes up its room.
  if (host_.Remove(Joined(host_directory, entry.name, HostSeparator())) == kDosOk)
    directories_to_sync_.try_emplace(host_directory, directory);
  return true;
}

DosError DosFiles::Lock(std::span<const std::string> directories, BoardLock* lock) {
  *lock = BoardLock{};
  // Each directory by its identity, so that every run, whatever the names
  // and the order its board gives them, takes the locks of the directories
  // it shares with another in the same order: the file index first, as
  // Linux and Wine number the same directory alike, then the volume. Where
  // this process can write nothing (no such directory, or one it may not
  // reach), it writes no header file and removes no other run's file:
  // there is nothing for a lock to keep apart.
  struct Named {
    FileIdentity identity;
    std::size_t index;
    std::string host;
  };
  std::vector<Named> named;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    Named each{{}, i, {}};
    HostStat stat;
    if (ToHostPath(directories[i], &each.host) != kDosOk ||
        host_.Stat(each.host, &stat) != kDosOk || stat.kind != EntryKind::kDirectory ||
        host_.Identify(each.host, &each.identity) != kDosOk)
      continue;
    named.push_back(std::move(each));
  }
  std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
    return a.identity.index != b.identity.index ? a.identity.index < b.identity.index
                                                : a.identity.volume < b.identity.volume;
  });
  if (unique_part_.empty()) unique_part_ = host_.UniqueNamePart();
  for (std::size_t at = 0; at < named.size();) {
    // The names of one directory lie together, the first area's first.
    std::size_t end = at + 1;
    while (end < named.size() && named[end].identity == named[at].identity) ++end;
    const Named& first = named[at];
    if (std::find(settled_.begin(), settled_.end(), first.identity) == settled_.end()) {
      LockTry outcome;
      const std::string lock_file = Joined(first.host, kLockFileName, HostSeparator());
      // A name of this process's own beside it, which no sweep takes for
      // a temporary file that an ended run left.
      const DosError error = host_.TryLockFile(
          lock_file,
          Joined(first.host, std::string(kLockFileName) + "." + unique_part_, HostSeparator()),
          &outcome);
      if (error != kDosOk || outcome.outcome == LockTry::Outcome::kHeld) {
        lock->directory = first.index;
        lock->holder = outcome.holder;
        return error;
      }
      settled_.push_back(first.identity);
      // Every name of it is swept in its first search: the temporary files
      // found there under another name are this run's own, and are known
      // by their names as such.
      if (outcome.outcome == LockTry::Outcome::kTaken)
        for (std::size_t i = at; i < end; ++i) to_sweep_.push_back(named[i].host);
    }
    at = end;
  }
  lock->taken = true;
  return kDosOk;
}

std::size_t DosFiles::CountMatches(std::string_view pattern, std::uint8_t attribute,
                                   DosError* error) {
  *error = kDosOk;
  pattern = pattern.substr(0, pattern.find('\0'));  // a NUL ends a DOS path
  const std::size_t name_start = NameStart(pattern);
  const std::string_view name_pattern = pattern.substr(name_start);
  if (name_pattern.empty()) return 0;
  const std::string_view directory = pattern.substr(0, name_start);
  std::string host;
  if (DosError resolve_error = ToHostPath(directory, &host)) {
    *error = resolve_error;
    return 0;
  }
  if (host != searched_) {
    // The work moves to another directory: the names kept to look up
    // names in the last one are let go, so that memory does not grow
    // with the board.
    listings_.clear();
    remembered_directory_ = nullptr;
    remembered_listing_ = nullptr;
    searched_ = host;
  }
  bool sweep = false;
  for (auto it = to_sweep_.begin(); it != to_sweep_.end(); ++it) {
    if (*it != host) continue;
    to_sweep_.erase(it);
    sweep = true;
    break;
  }

  const NamePattern matcher(name_pattern);
  std::size_t count = 0;
  for (std::string_view own_entry : {".", ".."})
    if (matcher.Matches(own_entry) && PassesAttributeFilter(kAttrDirectory, attribute)) ++count;
  *error = host_.Visit(host, /*write_bits=*/false, [&](const HostEntry& entry) {
    // A temporary file's name starts with a dot; most names do not.
    if (sweep && !entry.name.empty() && entry.name[0] == '.' &&
        SweepEntry(host, directory, entry))
      return;
    // As DosViewOf shows it, in one look at the name's bytes.
    std::string_view dos_name = entry.name;
    if (!entry.short_name.empty() && !IsEightDotThree(entry.name)) dos_name = entry.short_name;
    if (matcher.MatchesEightDotThree(dos_name) &&
        PassesAttributeFilter(entry.dos_attributes
                                  ? *entry.dos_attributes
                                  : AttributesOf(entry.name, entry.kind, entry.owner_writable),
                              attribute))
      ++count;
  });
  if (*error != kDosOk) return 0;
  return count;
}

}  // namespace morvelti::host
