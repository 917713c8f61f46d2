/*
 * Carries DOS paths, attributes and searches onto the files of a host. ToHostPath maps the drive
 * and finds the host's spelling of each component through LookUp, and the path it yields goes to
 * host_. The directory listings behind LookUp are shared in listings_: read at first need, renewed
 * by ListEntries and added to by CommitReplacement. A file is replaced in order: BeginReplace,
 * WriteReplacement, then CommitReplacement or AbandonReplacement.
 */
#include "host/dos_emulation/dos_files.h"

#include "host/dos_error.h"
#include "host/dos_emulation/dos_names.h"
#include "host/dos_emulation/name_match.h"

namespace morvelti::host {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// Where the name of a DOS pattern begins: after its last separator, or
// after a drive letter and colon when there is none.
std::size_t PatternNameStart(std::string_view pattern) {
  // C:\SUB\*.HPP gives 7 and C:*.HPP gives 2; the part before that index is the directory to list.
  std::size_t last = pattern.find_last_of("\\/");
  if (last != std::string_view::npos) return last + 1;
  if (pattern.size() >= 2 && pattern[1] == ':') return 2;
  return 0;
}

// Where the last component of a host path begins.
std::size_t NameStart(const std::string& path) {
  std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;  // "C:NAME"
}

// The directory serves as a key of listings_, so it loses its closing separator except at a root:
// /src/a gives /src, /a gives / and a bare name gives the current directory.
void SplitHostPath(const std::string& path, std::string* directory,
                   std::string* name) {
  std::size_t start = NameStart(path);
  *name = path.substr(start);
  if (start == 0) {
    *directory = ".";
  } else if (start == 1 || (start <= 3 && path[1] == ':')) {
    *directory = path.substr(0, start);  // a root: "/", "C:\", "C:"
  } else {
    *directory = path.substr(0, start - 1);
  }
}

}  // namespace

void DosFiles::Listing::Add(const std::string& name) {
  // Every spelling is kept here, so that a name the host really has is found as written even when
  // another one wins the folded entry.
  exact.insert(name);
  auto [it, added] = by_folded_name.try_emplace(Folded(name), name);
  // Of several names that differ only in case, the first in byte order wins.
  if (!added && name < it->second) it->second = name;
}

DosFiles::DosFiles(HostFiles& host, DriveTable drives)
    : host_(host), drives_(std::move(drives)) {}

const DosFiles::Listing& DosFiles::ListingOf(const std::string& host_directory) {
  auto [it, added] = listings_.try_emplace(host_directory);
  // A directory that cannot be listed keeps its entry without ok being set, so later look-ups do
  // not ask the host again.
  if (added) {
    std::vector<HostEntry> entries;
    if (host_.ListDirectory(host_directory, &entries) == kDosOk) {
      it->second.ok = true;
      for (const HostEntry& entry : entries) it->second.Add(entry.name);
    }
  }
  return it->second;
}

std::string DosFiles::LookUp(const std::string& host_directory,
                             std::string_view name) {
  const Listing& listing = ListingOf(host_directory);
  std::string wanted(name);
  // The exact spelling comes first. A name with no match at all comes back unchanged, so a file
  // yet to be created gets the caller's spelling and a missing one is left for the host to refuse.
  if (!listing.ok || listing.exact.count(wanted)) return wanted;
  auto it = listing.by_folded_name.find(Folded(name));
  return it == listing.by_folded_name.end() ? wanted : it->second;
}

void DosFiles::Remember(const std::string& host_path) {
  std::string directory, name;
  SplitHostPath(host_path, &directory, &name);
  // Only a listing already read needs the new name; one read later will find it on the host.
  auto it = listings_.find(directory);
  if (it != listings_.end() && it->second.ok) it->second.Add(name);
}

// Puts the drive and current directory in front of a path without looking up any component. With
// C: on /home/dos and /home/dos/src current, A.HPP becomes C:\src\A.HPP. Where the host has drives
// of its own, it does the whole work.
int DosFiles::CompletePath(std::string_view path, std::string* completed) {
  path = path.substr(0, path.find('\0'));  // a NUL ends a DOS path
  if (drives_.native()) return host_.FullPath(std::string(path), completed);
  std::string current;
  if (int error = host_.FullPath("", &current)) return error;

  // The drive whose directory holds the current directory (the deepest,
  // when several do), and the part of it below that directory.
  char drive = 0;
  std::string below;
  std::size_t deepest = 0;
  for (const auto& [letter, root] : drives_.roots()) {
    std::string full;
    if (host_.FullPath(root, &full) != kDosOk) continue;
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // The character after the root must be a separator, or /dos would seem to hold /dos2. The root
    // / is tested apart, since it already ends in one.
    const bool holds = current == full ||
                       (current.rfind(full, 0) == 0 &&
                        (full == "/" || current[full.size()] == '/'));
    // Of two drives on the same directory, the first in the table's order stays.
    if (!holds || (drive != 0 && full.size() <= deepest)) continue;
    drive = letter;
    deepest = full.size();
    below = current.substr(full == "/" ? 0 : full.size());
  }
  for (char& c : below) {
    if (c == '/') c = '\\';
  }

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
    // With no drive over the current directory there is no letter to give: a relative path gets
    // the host's full path, and one starting with a separator stays as it is.
    if (path.empty() || !IsSeparator(path[0])) return host_.FullPath(std::string(path), completed);
  } else if (!path.empty() && IsSeparator(path[0])) {
    *completed = std::string{drive, ':'} + std::string(path);
  } else {
    *completed = std::string{drive, ':'} + below + "\\" + std::string(path);
  }
  return kDosOk;
}

// Goes through the path one component at a time, since each is looked up in the directory the
// earlier ones led to. On failure host_path is left untouched.
int DosFiles::ToHostPath(std::string_view path, std::string* host_path) {
  path = path.substr(0, path.find('\0'));  // a NUL ends a DOS path
  std::string host;
  std::size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    pos = 2;
    if (drives_.native()) {
      // The host has drive letters of its own: "C:" stays, and so does
      // the separator after it (or its absence, for the drive's current
      // directory).
      host = std::string(path.substr(0, 2));
      if (pos < path.size() && IsSeparator(path[pos])) host += path[pos++];
    } else {
      std::optional<std::string> root = drives_.RootOf(path[0]);
      if (!root) return kDosPathNotFound;
      host = *root;
      // C:NAME and C:\NAME both start at the drive's root here; a current directory comes in only
      // through CompletePath.
      if (pos < path.size() && IsSeparator(path[pos])) ++pos;
      // Left empty, the path would be taken from the host's current directory instead.
      if (host.empty()) host = "/";
    }
  } else if (!path.empty() && IsSeparator(path[0])) {
    host = "/";
    pos = 1;
  }
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view component = path.substr(pos, end - pos);
    bool last = end >= path.size() || end + 1 == path.size();
    if (component.empty()) {
      if (!last) return kDosPathNotFound;  // "\\" inside a path
      break;
    }
    std::string name = component == "." || component == ".."
                           ? std::string(component)
                           : LookUp(host.empty() ? "." : host, component);
    // No separator goes after a bare C:, because that would turn the drive's current directory
    // into its root.
    if (!host.empty() && host.back() != '/' && host.back() != '\\' &&
        !(host.size() == 2 && host[1] == ':'))
      host += '/';
    host += name;
    pos = end + 1;
  }
  *host_path = host.empty() ? "." : host;
  return kDosOk;
}

std::string DosFiles::FailureReason(int dos_error) {
  std::string reason = host_.FailureReason();
  return reason.empty() ? "DOS error " + std::to_string(dos_error) : reason;
}

int DosFiles::OpenRead(std::string_view path, FileHandle* handle) {
  std::string host;
  if (int error = ToHostPath(path, &host)) return error;
  return host_.OpenRead(host, handle);
}

int DosFiles::Read(FileHandle handle, char* buffer, std::size_t size,
                   std::size_t* got) {
  return host_.Read(handle, buffer, size, got);
}

int DosFiles::Close(FileHandle handle) { return host_.Close(handle); }

int DosFiles::GetAttributes(std::string_view path, std::uint8_t* attributes) {
  std::string host;
  if (int error = ToHostPath(path, &host)) return error;
  HostStat stat;
  if (int error = host_.Stat(host, &stat)) return error;
  std::string directory, name;
  // Where the host gives no DOS attributes they are worked out from the entry's own name, its kind
  // and whether its owner may write.
  SplitHostPath(host, &directory, &name);
  *attributes = stat.dos_attributes ? *stat.dos_attributes
                                     : AttributesOf(name, stat.kind, stat.owner_writable);
  return kDosOk;
}

int DosFiles::ListEntries(std::string_view directory,
                          std::vector<DosEntry>* entries) {
  entries->clear();
  std::string host;
  if (int error = ToHostPath(directory, &host)) return error;
  std::vector<HostEntry> listed;
  if (int error = host_.ListDirectory(host, &listed)) return error;

  // Gathers every name, even those left out of the entries below, because a path may still name
  // them. Each search thus renews what LookUp knows of the directory.
  Listing fresh;
  fresh.ok = true;
  entries->reserve(listed.size() + 2);
  entries->push_back(DosEntry{".", kAttrDirectory});
  entries->push_back(DosEntry{"..", kAttrDirectory});
  for (const HostEntry& entry : listed) {
    fresh.Add(entry.name);
    // A long name is seen by its 8.3 alias where the volume keeps one.
    const std::string& dos_name =
        IsEightDotThree(entry.name) || entry.short_name.empty() ? entry.name
                                                                : entry.short_name;
    // Neither the name nor an alias fits 8.3, so the entry is left out of the search.
    if (!IsEightDotThree(dos_name)) continue;
    entries->push_back(DosEntry{
        dos_name, entry.dos_attributes
                      ? *entry.dos_attributes
                      : AttributesOf(entry.name, entry.kind, entry.owner_writable)});
  }
  // The old listing is replaced whole, so names deleted since it was read go with it.
  listings_[host] = std::move(fresh);
  return kDosOk;
}

// Prepares a new file beside the target, which keeps its old contents until CommitReplacement
// renames over it. The same directory keeps the rename within one file system. The replacement is
// filled in only on success.
int DosFiles::BeginReplace(std::string_view path, Replacement* replacement) {
  std::string target;
  if (int error = ToHostPath(path, &target)) return error;
  HostStat stat;
  int error = host_.Stat(target, &stat);
  bool exists = error == kDosOk;
  if (!exists && error != kDosFileNotFound) return error;
  // A rename can replace a read-only file where only the directory's rights count, so this must be
  // refused beforehand.
  if (exists && (stat.kind != EntryKind::kFile || !stat.owner_writable))
    return kDosAccessDenied;
  // A file another program holds is refused here, at the opening, as an
  // open of the file itself would be; the rename would only say "denied".
  if (exists) {
    if (int held = host_.CheckWritable(target)) return held;
  }

  // A leading dot keeps the temporary file out of the board's 8.3 view.
  std::size_t name_start = NameStart(target);
  // /src/a.hpp is written as /src/.a.hpp.morvelti-new.
  std::string temp = target.substr(0, name_start) + "." + target.substr(name_start) +
                     ".morvelti-new";
  FileHandle handle = -1;
  error = host_.CreateNew(temp, 0666, &handle);
  if (error == kDosAccessDenied && host_.Remove(temp) == kDosOk) {
    // Left behind by a run that was killed; it was never a header file.
    error = host_.CreateNew(temp, 0666, &handle);
  }
  // A file being created cannot itself be missing, so this error means that its directory is.
  if (error == kDosFileNotFound) error = kDosPathNotFound;
  if (error) return error;
  if (exists) {
    // The new file takes over the old one's mode before any data is written; a failure here leaves
    // no temporary file open.
    if (int mode_error = host_.SetMode(handle, stat.mode)) {
      host_.Close(handle);
      host_.Remove(temp);
      return mode_error;
    }
  }
  *replacement = Replacement{std::move(target), std::move(temp), handle, true};
  return kDosOk;
}

int DosFiles::WriteReplacement(Replacement& replacement, const char* data,
                               std::size_t size, std::size_t* written) {
  return host_.Write(replacement.handle, data, size, written);
}

int DosFiles::CommitReplacement(Replacement& replacement) {
  // Cleared before the close, whatever its result, so that a later AbandonReplacement does not
  // close the handle twice.
  replacement.open = false;
  if (int error = host_.Close(replacement.handle)) {
    host_.Remove(replacement.temp);
    return error;
  }
  // Comes after the close, which may still report a failed write while the target is whole, and
  // because some hosts refuse to rename an open file.
  if (int error = host_.Rename(replacement.temp, replacement.target)) {
    host_.Remove(replacement.temp);
    return error;
  }
  // Lets LookUp find a newly created file without reading the directory again.
  Remember(replacement.target);
  return kDosOk;
}

void DosFiles::AbandonReplacement(Replacement& replacement) {
  if (replacement.open) host_.Close(replacement.handle);
  replacement.open = false;
  host_.Remove(replacement.temp);
}

std::size_t DosFiles::CountMatches(std::string_view pattern, std::uint8_t attribute,
                                   int* error) {
  *error = kDosOk;
  std::size_t name_start = PatternNameStart(pattern);
  std::string_view name_pattern = pattern.substr(name_start);
  // A pattern that ends in a separator names nothing: the count is 0 without an error, and no
  // directory is read.
  if (name_pattern.empty()) return 0;
  // The search works on its own listing, so a search the caller has under
  // way is not disturbed.
  std::vector<DosEntry> entries;
  if (int list_error = ListEntries(pattern.substr(0, name_start), &entries)) {
    *error = list_error;
    return 0;
  }
  return CountMatchingEntries(entries, name_pattern, attribute);
}

}  // namespace morvelti::host
