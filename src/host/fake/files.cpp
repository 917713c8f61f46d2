#include "host/fake/files.h"

#include <algorithm>
#include <cstring>

#include "host/dos_error.h"

namespace morvelti::host {

namespace {

// Serials count up from 1 across all fakes in the process, so a file removed and made again under
// the same path has a new one. Rename carries it along, and CheckSameFile compares it.
FakeHostFiles::Node MakeNode(EntryKind kind, std::string data, unsigned mode) {
  static unsigned long serials = 0;
  FakeHostFiles::Node node;
  node.serial = ++serials;
  node.kind = kind;
  node.data = std::move(data);
  node.mode = mode;
  return node;
}

}  // namespace

// Makes the two roots, the current directory as the empty path and / as the absolute one. Without
// them a top-level name would have no parent node and CreateNew would give 3 for it.
FakeHostFiles::FakeHostFiles() {
  nodes_[""] = MakeNode(EntryKind::kDirectory, {}, 0755);
  nodes_["/"] = MakeNode(EntryKind::kDirectory, {}, 0755);
}

// Reduces a path to its key in nodes_: ./AREA1/./F/ becomes AREA1/F, and a lone dot becomes the
// empty path. Double slashes inside the path and .. stay as they are.
std::string FakeHostFiles::Normal(const std::string& path) {
  std::string p = path;
  if (p == ".") return "";
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  for (std::size_t at; (at = p.find("/./")) != std::string::npos;) p.erase(at, 2);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// AREA1/F gives AREA1, /drv gives /, and AREA1 gives the empty path. Both roots give the empty
// path too, which is why ListDirectory has to skip them.
std::string FakeHostFiles::Parent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return path == "/" ? "" : "/";
  return path.substr(0, slash);
}

void FakeHostFiles::AddDirectory(const std::string& path, unsigned mode) {
  nodes_[Normal(path)] = MakeNode(EntryKind::kDirectory, {}, mode);
}

void FakeHostFiles::AddFile(const std::string& path, std::string data,
                            unsigned mode) {
  nodes_[Normal(path)] = MakeNode(EntryKind::kFile, std::move(data), mode);
}

void FakeHostFiles::AddDevice(const std::string& path) {
  nodes_[Normal(path)] = MakeNode(EntryKind::kOther, {}, 0666);
}

void FakeHostFiles::SetDosView(const std::string& path, std::uint8_t attributes,
                               std::string short_name) {
  Node& node = nodes_[Normal(path)];
  node.dos_attributes = attributes;
  node.short_name = std::move(short_name);
}

void FakeHostFiles::SetOwner(const std::string& path, FileOwner owner) {
  nodes_[Normal(path)].owner = owner;
}

std::optional<FakeHostFiles::Node> FakeHostFiles::Find(
    const std::string& path) const {
  auto it = nodes_.find(Normal(path));
  if (it == nodes_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeHostFiles::Names() const {
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_)
    if (!path.empty() && path != "/") names.push_back(path);
  return names;
}

void FakeHostFiles::Fail(Call call, DosError error, std::string path_part, int skip) {
  failures_.push_back(Failure{call, error, std::move(path_part), skip});
}

int FakeHostFiles::Count(Call call) const {
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

DosError FakeHostFiles::Injected(Call call, const std::string& path) {
  ++counts_[call];
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->call != call) continue;
    if (!it->path_part.empty() && path.find(it->path_part) == std::string::npos)
      continue;
    if (it->skip > 0) {
      --it->skip;
      return kDosOk;
    }
    DosError error = it->error;
    failures_.erase(it);
    return error;
  }
  return kDosOk;
}

DosError FakeHostFiles::Missing(const std::string& path) const {
  auto parent = nodes_.find(Parent(path));
  bool directory_there =
      parent != nodes_.end() && parent->second.kind == EntryKind::kDirectory;
  return directory_there ? kDosFileNotFound : kDosPathNotFound;
}

DosError FakeHostFiles::OpenRead(const std::string& raw, bool plain_only,
                                 FileHandle* handle) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kOpenRead, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  if (it->second.kind == EntryKind::kDirectory) return kDosAccessDenied;
  if (plain_only && it->second.kind != EntryKind::kFile) return kDosAccessDenied;
  if ((it->second.mode & 0444) == 0) return kDosAccessDenied;
  *handle = next_handle_++;
  open_[*handle] = Open{path, 0, false, it->second.serial};
  return kDosOk;
}

DosError FakeHostFiles::Read(FileHandle handle, char* buffer, std::size_t size,
                        std::size_t* got) {
  *got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  if (DosError error = Injected(Call::kRead, it->second.path)) return error;
  const std::string& data = nodes_[it->second.path].data;
  std::size_t n = std::min(size, data.size() - std::min(data.size(), it->second.position));
  if (n > 0) std::memcpy(buffer, data.data() + it->second.position, n);
  it->second.position += n;
  *got = n;
  return kDosOk;
}

DosError FakeHostFiles::Write(FileHandle handle, const char* data, std::size_t size,
                         std::size_t* written) {
  *written = 0;
  auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writing) return kDosInvalidHandle;
  if (DosError error = Injected(Call::kWrite, it->second.path)) return error;
  std::string& bytes = nodes_[it->second.path].data;
  std::size_t& position = it->second.position;
  std::size_t n = size;
  if (free_space_) {
    // Only what goes past the file's end takes room.
    const std::size_t over_own = bytes.size() > position ? bytes.size() - position : 0;
    const std::size_t beyond = n > over_own ? n - over_own : 0;
    const std::size_t taken = std::min(beyond, *free_space_);
    *free_space_ -= taken;
    n = std::min(n, over_own) + taken;
  }
  if (bytes.size() < position + n) bytes.resize(position + n);
  bytes.replace(position, n, data, n);
  position += n;
  *written = n;
  return kDosOk;
}

DosError FakeHostFiles::Close(FileHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  std::string path = it->second.path;
  open_.erase(it);  // the handle is gone whatever the close reports
  return Injected(Call::kClose, path);
}

DosError FakeHostFiles::Stat(const std::string& raw, HostStat* stat) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kStat, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  stat->kind = it->second.kind;
  stat->mode = it->second.mode;
  stat->owner_writable = (it->second.mode & 0200) != 0;
  stat->dos_attributes = it->second.dos_attributes;
  stat->owner = it->second.owner;
  return kDosOk;
}

DosError FakeHostFiles::Visit(const std::string& raw, bool write_bits,
                              const std::function<void(const HostEntry&)>& visit) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kList, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second.kind != EntryKind::kDirectory)
    return kDosPathNotFound;
  std::vector<HostEntry> entries;
  for (const auto& [name, node] : nodes_) {
    if (name.empty() || name == "/" || name == path || Parent(name) != path)
      continue;
    std::size_t slash = name.find_last_of('/');
    HostEntry entry;
    entry.name = slash == std::string::npos ? name : name.substr(slash + 1);
    entry.kind = node.kind;
    entry.owner_writable = !write_bits || (node.mode & 0200) != 0;
    entry.dos_attributes = node.dos_attributes;
    entry.short_name = node.short_name;
    entries.push_back(std::move(entry));
  }
  for (const HostEntry& entry : entries) visit(entry);
  return kDosOk;
}

DosError FakeHostFiles::CreateNew(const std::string& raw, unsigned mode, bool exact_mode,
                                  FileHandle* handle) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kCreate, path)) return error;
  if (nodes_.count(path)) return kDosAccessDenied;
  auto parent = nodes_.find(Parent(path));
  if (parent == nodes_.end() || parent->second.kind != EntryKind::kDirectory)
    return kDosPathNotFound;
  Node& node = nodes_[path] = MakeNode(EntryKind::kFile, {}, exact_mode ? mode : mode & ~0022u);
  node.owner = process_owner;
  log_.push_back("create " + path);
  *handle = next_handle_++;
  open_[*handle] = Open{path, 0, true, node.serial};
  return kDosOk;
}

DosError FakeHostFiles::GiveOwner(FileHandle handle, const std::string& raw,
                                  const FileOwner& owner) {
  auto open = open_.find(handle);
  if (open == open_.end() || !open->second.writing) return kDosInvalidHandle;
  if (DosError error = Injected(Call::kGiveOwner, Normal(raw))) return error;
  Node& node = nodes_[open->second.path];
  if (node.owner == owner) return kDosOk;
  if (!gives_owners) return kDosAccessDenied;
  node.owner = owner;
  log_.push_back("own " + open->second.path + " " + std::to_string(owner.user) + ":" +
                 std::to_string(owner.group));
  return kDosOk;
}

DosError FakeHostFiles::OpenInPlace(const std::string& raw, const std::optional<FileOwner>& owner,
                                    FileHandle* handle) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kOpenInPlace, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  const Node& node = it->second;
  if (node.kind != EntryKind::kFile || (node.mode & 0200) == 0 || (owner && node.owner != owner))
    return kDosAccessDenied;
  log_.push_back("open in place " + path);
  *handle = next_handle_++;
  open_[*handle] = Open{path, 0, true, node.serial};
  return kDosOk;
}

DosError FakeHostFiles::CutTo(FileHandle handle, std::uint64_t size) {
  auto open = open_.find(handle);
  if (open == open_.end() || !open->second.writing) return kDosInvalidHandle;
  if (DosError error = Injected(Call::kCutTo, open->second.path)) return error;
  std::string& data = nodes_[open->second.path].data;
  if (size < data.size()) data.resize(static_cast<std::size_t>(size));
  log_.push_back("cut " + open->second.path + " " + std::to_string(size));
  return kDosOk;
}

DosError FakeHostFiles::Rename(const std::string& raw_from, const std::string& raw_to) {
  std::string from = Normal(raw_from), to = Normal(raw_to);
  if (DosError error = Injected(Call::kRename, from)) return error;
  auto source = nodes_.find(from);
  if (source == nodes_.end()) return Missing(from);
  auto target = nodes_.find(to);
  if (target != nodes_.end() && target->second.kind == EntryKind::kDirectory)
    return kDosAccessDenied;
  Node node = source->second;
  nodes_.erase(source);
  nodes_[to] = std::move(node);
  log_.push_back("rename " + from + " -> " + to);
  return kDosOk;
}

DosError FakeHostFiles::Remove(const std::string& raw) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kRemove, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  if (it->second.kind == EntryKind::kDirectory) return kDosAccessDenied;
  nodes_.erase(it);
  log_.push_back("remove " + path);
  return kDosOk;
}

DosError FakeHostFiles::CheckWritable(const std::string& raw) {
  return Injected(Call::kCheckWritable, Normal(raw));
}

DosError FakeHostFiles::FullPath(const std::string& path, std::string* full) {
  if (DosError error = Injected(Call::kFullPath, path)) return error;
  if (!path.empty() && path[0] == '/') {
    *full = path;
  } else if (path.empty() || current_directory.empty() || current_directory.back() == '/') {
    *full = current_directory + path;
  } else {
    *full = current_directory + "/" + path;
  }
  return kDosOk;
}

DosError FakeHostFiles::SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) {
  std::string entry = "sync";
  for (std::size_t i = 0; i < handles.size(); ++i) {
    *failed = i;
    auto it = open_.find(handles[i]);
    if (it == open_.end() || !it->second.writing) return kDosInvalidHandle;
    if (DosError error = Injected(Call::kSync, it->second.path)) return error;
    entry += " " + it->second.path;
  }
  log_.push_back(entry);
  return kDosOk;
}

DosError FakeHostFiles::CheckSameFile(FileHandle handle, const std::string& raw) {
  auto open = open_.find(handle);
  if (open == open_.end()) return kDosInvalidHandle;
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kCheckSameFile, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  return it->second.serial == open->second.serial ? kDosOk : kDosAccessDenied;
}

DosError FakeHostFiles::SyncDirectory(const std::string& raw) {
  std::string path = Normal(raw);
  if (DosError error = Injected(Call::kSyncDirectory, path)) return error;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  if (it->second.kind != EntryKind::kDirectory) return kDosPathNotFound;
  log_.push_back("syncdir " + path);
  return kDosOk;
}

DosError FakeHostFiles::TryLockFile(const std::string& raw, const std::string&,
                                    LockTry* result) {
  std::string path = Normal(raw);
  result->outcome = LockTry::Outcome::kHeld;
  result->holder = 0;
  if (DosError error = Injected(Call::kLock, path)) return error;
  if (lock_busy_ > 0) {
    --lock_busy_;
    result->holder = lock_holder_;
    return kDosOk;
  }
  auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    if (DosError error = Missing(path); error != kDosFileNotFound) return error;
    if (CheckCanWriteIn(Parent(path)) != kDosOk) {
      result->outcome = LockTry::Outcome::kNotNeeded;
      return kDosOk;
    }
    AddFile(path, "", 0644);
  } else if (it->second.kind != EntryKind::kFile) {
    return kDosAccessDenied;
  }
  log_.push_back("lock " + path);
  result->outcome = LockTry::Outcome::kTaken;
  return kDosOk;
}

DosError FakeHostFiles::Identify(const std::string& raw, FileIdentity* identity) {
  std::string path = Normal(raw);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Missing(path);
  identity->volume = 1;
  identity->index = it->second.serial;
  return kDosOk;
}

void FakeHostFiles::SameDirectoryAs(const std::string& path, const std::string& other) {
  nodes_[Normal(path)].serial = nodes_.at(Normal(other)).serial;
}

DosError FakeHostFiles::CheckCanWriteIn(const std::string& raw) {
  return Injected(Call::kCheckCanWriteIn, Normal(raw));
}

}  // namespace morvelti::host
