#include "host/fake/dos_files.h"

#include "host/dos_error.h"
#include "host/dos_path.h"
#include "host/posix_win32/name_match.h"

namespace morvelti::host {

namespace {

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kDirectory = 0x10;

}  // namespace

std::string FakeDosFiles::Key(std::string_view path) {
  std::string key(path.substr(0, path.find('\0')));
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

void FakeDosFiles::AddDirectory(std::string_view path) { files_[Key(path)] = File{{}, kDirectory}; }

void FakeDosFiles::AddFile(std::string_view path, std::string data, std::uint8_t attributes) {
  files_[Key(path)] = File{std::move(data), attributes};
}

std::optional<FakeDosFiles::File> FakeDosFiles::Find(std::string_view path) const {
  auto it = files_.find(Key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

void FakeDosFiles::Fail(Call call, DosError error, std::string path_part, int skip) {
  failures_.push_back(Failure{call, error, Key(path_part), skip});
}

DosError FakeDosFiles::Injected(Call call, std::string_view path) {
  const std::string key = Key(path);
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->call != call || key.find(it->path_part) == std::string::npos) continue;
    if (it->skip > 0) {
      --it->skip;
      return kDosOk;
    }
    const DosError error = it->error;
    failures_.erase(it);
    return error;
  }
  return kDosOk;
}

DosError FakeDosFiles::OpenRead(std::string_view path, bool, FileHandle* handle) {
  if (DosError error = Injected(Call::kOpen, path)) return error;
  auto it = files_.find(Key(path));
  if (it == files_.end()) return kDosFileNotFound;
  if (it->second.attributes & kDirectory) return kDosAccessDenied;
  *handle = next_handle_++;
  open_[*handle] = {it->first, 0};
  return kDosOk;
}

DosError FakeDosFiles::Read(FileHandle handle, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  if (DosError error = Injected(Call::kRead, it->second.first)) return error;
  const std::string& data = files_[it->second.first].data;
  std::size_t& offset = it->second.second;
  *got = offset < data.size() ? std::min(size, data.size() - offset) : 0;
  data.copy(buffer, *got, offset);
  offset += *got;
  return kDosOk;
}

DosError FakeDosFiles::Close(FileHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  const std::string key = it->second.first;
  open_.erase(it);
  return Injected(Call::kClose, key);
}

DosError FakeDosFiles::GetAttributes(std::string_view path, std::uint8_t* attributes) {
  if (DosError error = Injected(Call::kAttributes, path)) return error;
  auto it = files_.find(Key(path));
  if (it == files_.end()) {
    const std::string key = Key(path);
    const std::string directory = key.substr(0, key.rfind('\\') == std::string::npos
                                                    ? 0 : key.rfind('\\'));
    const bool directory_there = directory.empty() || files_.count(directory) > 0;
    return directory_there ? kDosFileNotFound : kDosPathNotFound;
  }
  *attributes = it->second.attributes;
  return kDosOk;
}

std::size_t FakeDosFiles::CountMatches(std::string_view pattern, std::uint8_t attribute,
                                       DosError* error) {
  *error = Injected(Call::kCount, pattern);
  if (*error != kDosOk) return 0;
  const std::string key = Key(pattern.substr(0, NameStart(pattern)));
  if (!key.empty() && files_.count(key) == 0) {
    *error = kDosPathNotFound;
    return 0;
  }
  const NamePattern names(pattern.substr(NameStart(pattern)));
  std::size_t count = 0;
  const std::string prefix = key.empty() ? key : key + "\\";
  for (const auto& [path, file] : files_) {
    if (path.rfind(prefix, 0) != 0 || path.find('\\', prefix.size()) != std::string::npos)
      continue;
    const bool hidden_kinds = (file.attributes & 0x16 & ~attribute) != 0;
    if (!hidden_kinds && names.MatchesEightDotThree(std::string_view(path).substr(prefix.size())))
      ++count;
  }
  return count;
}

DosError FakeDosFiles::CompletePath(std::string_view path, std::string* completed) {
  if (DosError error = Injected(Call::kComplete, path)) return error;
  *completed = std::string(path);
  return kDosOk;
}

DosError FakeDosFiles::BeginReplace(std::string_view path, Replacement* replacement) {
  if (DosError error = Injected(Call::kBegin, path)) return error;
  if (handles_ && open_temporaries_ >= *handles_) return kDosNoHandles;
  const std::string key = Key(path);
  const std::string directory = key.substr(0, key.rfind('\\') == std::string::npos
                                                  ? 0 : key.rfind('\\'));
  if (!directory.empty() && files_.count(directory) == 0) return kDosPathNotFound;
  auto it = files_.find(key);
  if (it != files_.end() && (it->second.attributes & (kReadOnly | kDirectory)))
    return kDosAccessDenied;
  *replacement = Replacement{key, key + "." + std::to_string(++temporaries_made_),
                             next_handle_++, true, std::string(path)};
  written_[replacement->temp].clear();
  ++open_temporaries_;
  log_.push_back("begin " + std::string(path));
  return kDosOk;
}

DosError FakeDosFiles::Write(Replacement& replacement, const Bytes& bytes, std::size_t* written) {
  *written = 0;
  if (DosError error = Injected(Call::kWrite, replacement.path)) return error;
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

DosError FakeDosFiles::Install(std::span<Replacement> batch, bool, InstallFailure* failure) {
  std::string line = "install";
  DosError error = kDosOk;
  bool noted = false;
  for (Replacement& file : batch) {
    if (file.open) --open_temporaries_;
    file.open = false;
    if (error == kDosOk) error = Injected(Call::kInstall, file.path);
    if (error == kDosOk) {
      files_[file.target] = File{written_[file.temp], 0};
      line += " " + file.path;
    } else if (!noted) {
      *failure = InstallFailure{file.path, Describe({}, error), false};
      noted = true;
    }
    written_.erase(file.temp);
  }
  log_.push_back(line);
  return error;
}

void FakeDosFiles::Abandon(Replacement& replacement) {
  if (!replacement.open) return;
  replacement.open = false;
  --open_temporaries_;
  written_.erase(replacement.temp);
  log_.push_back("abandon " + replacement.path);
}

DosError FakeDosFiles::Lock(std::string_view directory, bool* taken) {
  *taken = false;
  if (DosError error = Injected(Call::kLock, directory)) return error;
  *taken = true;
  log_.push_back("lock " + std::string(directory));
  return kDosOk;
}

FileFacts FakeDosFiles::Describe(std::string_view, DosError dos_error) {
  FileFacts facts;
  if (dos_error != kDosOk) facts.reason = "DOS error " + std::to_string(dos_error.number());
  return facts;
}

}  // namespace morvelti::host
