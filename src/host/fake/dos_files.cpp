#include "host/fake/dos_files.h"

#include <algorithm>

#include "host/dos_path.h"
#include "host/posix_win32/dos_names.h"
#include "host/posix_win32/name_match.h"

namespace morvelti::host {

std::string FakeDosFiles::Key(std::string_view path) {
  std::string key(path.substr(0, path.find('\0')));
  for (char& c : key) {
    if (c == '/') c = '\\';
    c = FoldCase(c);
  }
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

bool FakeDosFiles::IsDirectory(const std::string& key) const {
  if (key.empty()) return true;
  auto it = files_.find(key);
  return it != files_.end() && (it->second.attributes & kAttrDirectory) != 0;
}

DosError FakeDosFiles::DirectoryOf(const std::string& key) const {
  return IsDirectory(Key(std::string_view(key).substr(0, NameStart(key)))) ? kDosOk
                                                                          : kDosPathNotFound;
}

void FakeDosFiles::AddDirectory(std::string_view path, std::uint8_t attributes) {
  files_[Key(path)] = File{{}, static_cast<std::uint8_t>(attributes | kAttrDirectory)};
}

void FakeDosFiles::AddFile(std::string_view path, std::string data, std::uint8_t attributes) {
  files_[Key(path)] = File{std::move(data), attributes};
}

std::optional<FakeDosFiles::File> FakeDosFiles::Find(std::string_view path) const {
  auto it = files_.find(Key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeDosFiles::Names() const {
  std::vector<std::string> names;
  for (const auto& [key, file] : files_) names.push_back(key);
  return names;
}

void FakeDosFiles::Fail(Call call, DosError error, std::string path_part, int skip) {
  failures_.push_back(Failure{call, error, Key(path_part), skip});
}

int FakeDosFiles::Count(Call call) const {
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

void FakeDosFiles::SetCurrentDirectory(std::string_view directory) {
  current_drive_ = std::string(directory.substr(0, 2));
  current_below_ = Key(directory.substr(2));
  while (!current_below_.empty() && current_below_.front() == '\\') current_below_.erase(0, 1);
}

DosError FakeDosFiles::Injected(Call call, std::string_view path) {
  const std::string key = Key(path);
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->call != call || key.find(it->path_part) == std::string::npos) continue;
    if (it->skip > 0) {
      --it->skip;
      return kDosOk;
    }
    const auto error = it->error;
    failures_.erase(it);
    return error;
  }
  return kDosOk;
}

DosError FakeDosFiles::OpenRead(std::string_view path, bool, FileHandle* handle) {
  ++counts_[Call::kOpen];
  if (auto error = Injected(Call::kOpen, path)) return error;
  const std::string key = Key(path);
  auto it = files_.find(key);
  if (it == files_.end()) return DirectoryOf(key) == kDosOk ? kDosFileNotFound : kDosPathNotFound;
  if (it->second.attributes & kAttrDirectory) return kDosAccessDenied;
  *handle = next_handle_++;
  open_[*handle] = {it->first, 0};
  return kDosOk;
}

DosError FakeDosFiles::Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) {
  ++counts_[Call::kRead];
  *got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  if (auto error = Injected(Call::kRead, it->second.first)) return error;
  const std::string& data = files_[it->second.first].data;
  std::size_t& offset = it->second.second;
  *got = offset < data.size() ? std::min(size, data.size() - offset) : 0;
  data.copy(buffer, *got, offset);
  offset += *got;
  return kDosOk;
}

DosError FakeDosFiles::Close(FileHandle handle) {
  ++counts_[Call::kClose];
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  const std::string key = it->second.first;
  open_.erase(it);
  return Injected(Call::kClose, key);
}

DosError FakeDosFiles::GetAttributes(std::string_view path, std::uint8_t* attributes) {
  ++counts_[Call::kAttributes];
  if (auto error = Injected(Call::kAttributes, path)) return error;
  const std::string key = Key(path);
  auto it = files_.find(key);
  if (it == files_.end()) return DirectoryOf(key) == kDosOk ? kDosFileNotFound : kDosPathNotFound;
  *attributes = it->second.attributes;
  return kDosOk;
}

std::size_t FakeDosFiles::CountMatches(std::string_view pattern, std::uint8_t attribute,
                                       DosError* error) {
  ++counts_[Call::kCount];
  *error = Injected(Call::kCount, pattern);
  if (*error != kDosOk) return 0;
  // The listing takes a handle while it runs.
  if (handles_ && open_temporaries_ >= *handles_) {
    *error = kDosNoHandles;
    return 0;
  }
  pattern = pattern.substr(0, pattern.find('\0'));
  const std::string directory = Key(pattern.substr(0, NameStart(pattern)));
  if (!IsDirectory(directory)) {
    *error = kDosPathNotFound;
    return 0;
  }
  const NamePattern names(pattern.substr(NameStart(pattern)));
  std::size_t count = 0;
  // A directory below a root holds "." and ".." too.
  const bool root = directory.empty() || (directory.size() == 2 && directory[1] == ':');
  for (std::string_view own : {".", ".."})
    if (!root && names.Matches(own) && PassesAttributeFilter(kAttrDirectory, attribute)) ++count;
  const std::string prefix = directory.empty() ? directory : directory + "\\";
  for (auto it = files_.lower_bound(prefix); it != files_.end(); ++it) {
    const std::string& path = it->first;
    if (path.compare(0, prefix.size(), prefix) != 0) break;
    if (path.find('\\', prefix.size()) != std::string::npos) continue;
    if (names.MatchesEightDotThree(std::string_view(path).substr(prefix.size())) &&
        PassesAttributeFilter(it->second.attributes, attribute))
      ++count;
  }
  return count;
}

DosError FakeDosFiles::CompletePath(std::string_view path, std::string* completed) {
  ++counts_[Call::kComplete];
  if (auto error = Injected(Call::kComplete, path)) return error;
  path = path.substr(0, path.find('\0'));
  *completed = std::string(path);
  if (current_drive_.empty()) return kDosOk;
  const bool drive = path.size() >= 2 && path[1] == ':';
  const std::string_view rest = drive ? path.substr(2) : path;
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    if (!drive) *completed = current_drive_ + std::string(path);
    return kDosOk;
  }
  // Another drive's current directory is its root.
  const bool current = !drive || FoldCase(path[0]) == FoldCase(current_drive_[0]);
  const std::string below = current && !current_below_.empty() ? current_below_ + "\\" : "";
  *completed = (drive ? std::string(path.substr(0, 2)) : current_drive_) + "\\" + below +
               std::string(rest);
  return kDosOk;
}

DosError FakeDosFiles::BeginReplace(std::string_view path, Replacement* replacement) {
  ++counts_[Call::kBegin];
  if (auto error = Injected(Call::kBegin, path)) return error;
  if (handles_ && open_temporaries_ >= *handles_) return kDosNoHandles;
  const std::string key = Key(path);
  if (auto error = DirectoryOf(key)) return error;
  auto it = files_.find(key);
  if (it != files_.end() && (it->second.attributes & (kAttrReadOnly | kAttrDirectory)))
    return kDosAccessDenied;
  *replacement = Replacement{key, key + "." + std::to_string(++temporaries_made_),
                             next_handle_++, true, std::string(path)};
  written_[replacement->temp].clear();
  ++open_temporaries_;
  log_.push_back("begin " + std::string(path));
  return kDosOk;
}

DosError FakeDosFiles::Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) {
  ++counts_[Call::kWrite];
  *written = 0;
  if (auto error = Injected(Call::kWrite, replacement.path)) return error;
  std::string data(bytes.size, '\0');
  if (bytes.memory != nullptr) {
    bytes.memory->Get(bytes.offset, data.data(), bytes.size);
  } else {
    data.assign(bytes.data, bytes.size);
  }
  if (free_space_) {
    data.resize(std::min(data.size(), *free_space_));
    *free_space_ -= data.size();
  }
  written_[replacement.temp] += data;
  *written = data.size();
  return kDosOk;
}

DosError FakeDosFiles::Install(std::span<Replacement> batch, bool durable_names,
                          InstallFailure* failure) {
  ++counts_[Call::kInstall];
  std::string line = "install";
  DosError error = kDosOk;
  for (Replacement& file : batch) {
    if (file.open) --open_temporaries_;
    file.open = false;
    if (error == kDosOk) {
      error = Injected(Call::kInstall, file.path);
      if (error != kDosOk) *failure = InstallFailure{file.path, Describe({}, error), false};
    }
    if (error == kDosOk) {
      files_[file.target] = File{written_[file.temp], 0};
      line += " " + file.path;
      const std::string_view directory = std::string_view(file.path).substr(0, NameStart(file.path));
      renamed_into_.try_emplace(Key(directory), directory);
    }
    written_.erase(file.temp);
  }
  if (!batch.empty()) log_.push_back(line);
  // What was renamed is made durable even when a later file failed.
  if (durable_names) {
    for (const auto& [key, directory] : renamed_into_) {
      const auto durable_error = Injected(Call::kDurableNames, directory);
      if (error == kDosOk && durable_error != kDosOk) {
        error = durable_error;
        *failure = InstallFailure{directory, Describe({}, durable_error), true};
      }
    }
    renamed_into_.clear();
  }
  return error;
}

void FakeDosFiles::Abandon(Replacement& replacement) {
  ++counts_[Call::kAbandon];
  if (!replacement.open) return;
  replacement.open = false;
  --open_temporaries_;
  written_.erase(replacement.temp);
  log_.push_back("abandon " + replacement.path);
}

DosError FakeDosFiles::Lock(std::span<const std::string> directories, BoardLock* lock) {
  ++counts_[Call::kLock];
  *lock = BoardLock{};
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (auto error = Injected(Call::kLock, directories[i])) {
      lock->directory = i;
      return error;
    }
  }
  if (lock_busy_ > 0) {
    --lock_busy_;
    lock->directory = busy_directory_;
    lock->holder = lock_holder_;
    return kDosOk;
  }
  lock->taken = true;
  for (const std::string& directory : directories) log_.push_back("lock " + directory);
  return kDosOk;
}

FileFacts FakeDosFiles::Describe(std::string_view path, DosError dos_error) {
  FileFacts facts;
  if (auto it = explained_.find(Key(path)); it != explained_.end()) {
    facts.reason = it->second;
  } else if (dos_error != kDosOk) {
    facts.reason = "DOS error " + std::to_string(dos_error.number());
  }
  return facts;
}

}  // namespace morvelti::host
