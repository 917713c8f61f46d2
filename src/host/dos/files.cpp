#include "host/dos/files.h"

#include <vector>

#include "host/dos/error_table.h"
#include "host/dos/handlers.h"
#include "host/dos/interrupts.h"
#include "host/dos_error.h"
#include "host/dos_path.h"

namespace morvelti::dos {

namespace {

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kOpenRead = 0x00;
constexpr std::uint8_t kOpenWriteDenyAll = 0x11;
constexpr std::uint16_t kInvalidFunction = 1;  // commit before DOS 3.3
constexpr std::uint16_t kLargestTransfer = 0xFE00;
constexpr std::string_view kWritingExtension = "$$$";
constexpr std::string_view kWholeExtension = "$OK";

// A DOS path as INT 21h takes it: the bytes up to the first NUL, then NUL.
std::string Terminated(std::string_view path) {
  return std::string(path.substr(0, path.find('\0')));
}

// INT 21h for a file call. A critical error that an earlier call left
// (a write to a redirected standard output, say) is not this call's.
void CallFileDos(Registers& r) {
  ForgetCriticalError();
  CallDos(r);
}

host::DosError Result(const Registers& r) { return r.carry ? ErrorOfCall(r.ax) : host::kDosOk; }

host::DosError PathCall(std::uint16_t ax, const std::string& path, std::uint16_t cx, Registers* out) {
  Registers r;
  r.ax = ax;
  r.cx = cx;
  r.dx = Offset(path.c_str());
  CallFileDos(r);
  if (out != nullptr) *out = r;
  return Result(r);
}

// The path of `path`'s base name with another extension, in its directory.
std::string WithExtension(std::string_view path, std::string_view extension) {
  std::size_t start = host::NameStart(path);
  std::string_view name = path.substr(start);
  std::string result(path.substr(0, start));
  result += name.substr(0, name.find('.'));
  result += '.';
  result += extension;
  return result;
}

// Whether the directory part of `path` exists; a root or the current
// directory always does.
bool DirectoryPartExists(std::string_view path) {
  std::size_t start = host::NameStart(path);
  std::string_view directory = path.substr(0, start);
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    directory.remove_suffix(1);
  if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) return true;
  std::uint16_t attributes = 0;
  return calls::GetAttributes(std::string(directory), &attributes) == host::kDosOk &&
         (attributes & kDirectory) != 0;
}

// The names a search finds, collected before any of them is changed.
std::vector<std::string> FoundNames(const std::string& pattern) {
  std::vector<std::string> names;
  DirectorySearch search;
  for (bool found = search.First(pattern, 0); found; found = search.Next())
    names.emplace_back(search.name());
  return names;
}

}  // namespace

namespace calls {

host::DosError Open(const std::string& path, std::uint8_t mode, host::FileHandle* handle) {
  Registers r;
  host::DosError error = PathCall(static_cast<std::uint16_t>(0x3D00 | mode), path, 0, &r);
  if (error == host::kDosOk) *handle = r.ax;
  return error;
}

host::DosError Create(const std::string& path, std::uint16_t attributes, host::FileHandle* handle) {
  Registers r;
  host::DosError error = PathCall(0x3C00, path, attributes, &r);
  if (error == host::kDosOk) *handle = r.ax;
  return error;
}

host::DosError CreateNew(const std::string& path, std::uint16_t attributes, host::FileHandle* handle) {
  Registers r;
  host::DosError error = PathCall(0x5B00, path, attributes, &r);
  if (error == host::kDosOk) *handle = r.ax;
  return error;
}

host::DosError Read(host::FileHandle handle, char* buffer, std::uint16_t size, std::uint16_t* got) {
  Registers r;
  r.ax = 0x3F00;
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = size;
  r.dx = Offset(buffer);
  CallFileDos(r);
  *got = r.carry ? 0 : r.ax;
  return Result(r);
}

host::DosError Write(host::FileHandle handle, const char* data, std::uint16_t size, std::uint16_t* written) {
  Registers r;
  r.ax = 0x4000;
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = size;
  r.dx = Offset(data);
  CallFileDos(r);
  *written = r.carry ? 0 : r.ax;
  return Result(r);
}

host::DosError Close(host::FileHandle handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<std::uint16_t>(handle);
  CallFileDos(r);
  return Result(r);
}

host::DosError Commit(host::FileHandle handle) {
  Registers r;
  r.ax = 0x6800;
  r.bx = static_cast<std::uint16_t>(handle);
  CallFileDos(r);
  if (r.carry && r.ax == kInvalidFunction) return host::kDosOk;
  return Result(r);
}

host::DosError GetAttributes(const std::string& path, std::uint16_t* attributes) {
  Registers r;
  host::DosError error = PathCall(0x4300, path, 0, &r);
  if (error == host::kDosOk) *attributes = r.cx;
  return error;
}

host::DosError SetAttributes(const std::string& path, std::uint16_t attributes) {
  return PathCall(0x4301, path, attributes, nullptr);
}

host::DosError Rename(const std::string& from, const std::string& to) {
  Registers r;
  r.ax = 0x5600;
  r.dx = Offset(from.c_str());
  r.di = Offset(to.c_str());  // ES:DI; ES is the program's segment
  CallFileDos(r);
  return Result(r);
}

host::DosError Delete(const std::string& path) { return PathCall(0x4100, path, 0, nullptr); }
host::DosError MakeDirectory(const std::string& path) { return PathCall(0x3900, path, 0, nullptr); }
host::DosError RemoveDirectory(const std::string& path) { return PathCall(0x3A00, path, 0, nullptr); }

}  // namespace calls

DirectorySearch::DirectorySearch() {
  previous_ = CallDosForFarPointer(0x2F00);
  Registers r;
  r.ax = 0x1A00;
  r.dx = Offset(record_);
  CallFileDos(r);
}

DirectorySearch::~DirectorySearch() { CallDosWithFarPointer(0x1A00, previous_); }

bool DirectorySearch::First(const std::string& pattern, std::uint8_t attribute, host::DosError* error) {
  host::DosError result = PathCall(0x4E00, pattern, attribute, nullptr);
  if (error != nullptr) *error = result;
  return result == host::kDosOk;
}

bool DirectorySearch::Next() {
  Registers r;
  r.ax = 0x4F00;
  CallFileDos(r);
  return !r.carry;
}

std::string_view DirectorySearch::name() const {
  std::string_view name(record_ + 0x1E, 13);
  return name.substr(0, name.find('\0'));
}

std::uint8_t DirectorySearch::attributes() const {
  return static_cast<std::uint8_t>(record_[0x15]);
}

host::DosError NativeDosFiles::OpenRead(std::string_view path, bool, host::FileHandle* handle) {
  return calls::Open(Terminated(path), kOpenRead, handle);
}

host::DosError NativeDosFiles::Read(host::FileHandle handle, char* buffer, std::size_t size,
                         std::size_t* got) {
  std::uint16_t count = 0;
  auto chunk = static_cast<std::uint16_t>(size < kLargestTransfer ? size : kLargestTransfer);
  host::DosError error = calls::Read(handle, buffer, chunk, &count);
  *got = count;
  return error;
}

host::DosError NativeDosFiles::Close(host::FileHandle handle) { return calls::Close(handle); }

host::DosError NativeDosFiles::GetAttributes(std::string_view path, std::uint8_t* attributes) {
  std::string terminated = Terminated(path);
  std::uint16_t word = 0;
  host::DosError error = calls::GetAttributes(terminated, &word);
  *attributes = static_cast<std::uint8_t>(word);
  // Some DOSes (DOSBox's among them) say "file not found" for a name below
  // a missing directory; DOS itself says "path not found", as the other
  // hosts do.
  if (error == host::kDosFileNotFound && !DirectoryPartExists(terminated))
    return host::kDosPathNotFound;
  return error;
}

std::size_t NativeDosFiles::CountMatches(std::string_view pattern, std::uint8_t attribute,
                                         host::DosError* error) {
  DirectorySearch search;
  std::size_t count = 0;
  std::string terminated = Terminated(pattern);
  host::DosError first_error = host::kDosOk;
  for (bool found = search.First(terminated, attribute, &first_error); found;
       found = search.Next())
    ++count;
  // DOS ends a search without a match with "no more files" or "file not
  // found" (both 2 by now): the search ran. Below a missing directory some
  // DOSes say "file not found" too, which is then "path not found".
  if (first_error == host::kDosFileNotFound)
    first_error = DirectoryPartExists(terminated) ? host::kDosOk : host::kDosPathNotFound;
  *error = first_error;
  return count;
}

host::FileFacts NativeDosFiles::Describe(std::string_view, host::DosError dos_error) {
  host::FileFacts facts;
  const char* words = dos_error == host::kDosNoHandles     ? "Too many open files"
                      : dos_error == host::kDosAccessDenied ? "Access denied"
                      : dos_error == host::kDosNotReady     ? "Drive not ready"
                                                            : nullptr;
  if (words != nullptr) {
    facts.reason = words;
  } else if (dos_error != host::kDosOk) {
    // "DOS error N", made without the heap's string arithmetic.
    char text[] = "DOS error 00000";
    std::size_t end = sizeof text - 1;
    unsigned number = dos_error.number();
    std::size_t at = end;
    do {
      text[--at] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    facts.reason.assign(text, 10);
    facts.reason.append(text + at, end - at);
  }
  return facts;
}

host::DosError NativeDosFiles::CompletePath(std::string_view path, std::string* completed) {
  path = path.substr(0, path.find('\0'));
  if (current_drive_ == 0) {
    Registers r;
    r.ax = 0x1900;
    CallDos(r);
    current_drive_ = static_cast<char>('A' + (r.ax & 0xFF));
  }
  char drive = current_drive_;
  if (path.size() >= 2 && path[1] == ':' && static_cast<unsigned char>((path[0] | 0x20) - 'a') < 26) {
    drive = static_cast<char>(path[0] & ~0x20);
    path.remove_prefix(2);
  }
  char start[3 + sizeof directory_] = {drive, ':'};
  std::size_t size = 2;
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
    if (directory_drive_ != drive) {
      // Without drive and leading backslash; a NUL ends it.
      Registers r;
      r.ax = 0x4700;
      r.dx = static_cast<std::uint16_t>(drive - 'A' + 1);
      r.si = Offset(directory_);
      CallFileDos(r);
      if (host::DosError error = Result(r)) return error;
      directory_drive_ = drive;
    }
    start[size++] = '\\';
    for (std::size_t i = 0; i < sizeof directory_ - 1 && directory_[i] != 0; ++i)
      start[size++] = directory_[i];
    if (size > 3) start[size++] = '\\';
  }
  completed->assign(start, size);
  completed->append(path);
  return host::kDosOk;
}

host::DosError NativeDosFiles::BeginReplace(std::string_view path, host::Replacement* replacement) {
  std::string target = Terminated(path);
  std::uint16_t attributes = 0;
  host::DosError error = calls::GetAttributes(target, &attributes);
  if (error == host::kDosOk) {
    if (attributes & (kReadOnly | kDirectory)) return host::kDosAccessDenied;
    // Another program that holds the file keeps it from being removed.
    host::FileHandle probe = -1;
    if (host::DosError busy = calls::Open(target, kOpenWriteDenyAll, &probe)) return busy;
    (void)calls::Close(probe);
  } else if (error != host::kDosFileNotFound) {
    return error;
  }
  std::string temp = WithExtension(target, kWritingExtension);
  host::FileHandle handle = -1;
  if (calls::CreateNew(temp, 0, &handle) != host::kDosOk) {
    (void)calls::Delete(temp);  // left by an earlier run that ended early
    if (host::DosError create_error = calls::CreateNew(temp, 0, &handle)) return create_error;
  }
  replacement->target = target;
  replacement->temp = temp;
  replacement->handle = handle;
  replacement->open = true;
  return host::kDosOk;
}

host::DosError NativeDosFiles::Write(host::Replacement& replacement, const host::Bytes& bytes,
                          std::size_t* written) {
  const bool far = bytes.memory != nullptr &&
                   bytes.memory == static_cast<const host::TextMemory*>(far_texts_);
  char buffer[256];  // for bytes of another memory, a piece at a time
  *written = 0;
  while (*written < bytes.size) {
    std::size_t left = bytes.size - *written;
    if (bytes.memory != nullptr && !far && left > sizeof buffer) left = sizeof buffer;
    auto chunk = static_cast<std::uint16_t>(left < kLargestTransfer ? left : kLargestTransfer);
    std::uint16_t count = 0;
    if (far) {
      std::uint16_t ax = 0x4000;
      if (CallDosOnFarBuffer(ax, static_cast<std::uint16_t>(replacement.handle), chunk,
                             far_texts_->At(bytes.offset + *written)))
        return ErrorOfCall(ax);
      count = ax;
    } else {
      const char* data = bytes.data + *written;
      if (bytes.memory != nullptr) {
        bytes.memory->Get(bytes.offset + *written, buffer, chunk);
        data = buffer;
      }
      if (host::DosError error = calls::Write(replacement.handle, data, chunk, &count)) return error;
    }
    *written += count;
    if (count < chunk) break;  // the disk is full
  }
  return host::kDosOk;
}

host::DosError NativeDosFiles::InstallOne(host::Replacement& replacement) {
  host::DosError error = calls::Commit(replacement.handle);
  host::DosError close_error = calls::Close(replacement.handle);
  replacement.open = false;
  if (error == host::kDosOk) error = close_error;
  std::string whole = WithExtension(replacement.target, kWholeExtension);
  if (error == host::kDosOk) {
    (void)calls::Delete(whole);
    error = calls::Rename(replacement.temp, whole);
  }
  if (error != host::kDosOk) {
    (void)calls::Delete(replacement.temp);
    return error;
  }
  // From here the new file is whole under NAME.$OK.
  error = calls::Delete(replacement.target);
  if (error == host::kDosFileNotFound) error = host::kDosOk;
  if (error == host::kDosOk) error = calls::Rename(whole, replacement.target);
  if (error != host::kDosOk) (void)calls::Delete(whole);
  return error;
}

host::DosError NativeDosFiles::Install(std::span<host::Replacement> batch, bool,
                            host::InstallFailure* failure) {
  host::DosError error = host::kDosOk;
  for (host::Replacement& replacement : batch) {
    if (error != host::kDosOk) {
      Abandon(replacement);
      continue;
    }
    error = InstallOne(replacement);
    // DOS names no file beside a report: the failure's path is enough.
    if (error != host::kDosOk) failure->path = replacement.path;
  }
  return error;
}

void NativeDosFiles::Abandon(host::Replacement& replacement) {
  if (replacement.open) (void)calls::Close(replacement.handle);
  replacement.open = false;
  (void)calls::Delete(replacement.temp);
}

host::DosError NativeDosFiles::Lock(std::span<const std::string> directories,
                                    host::BoardLock* lock) {
  lock->taken = true;
  for (std::string_view directory : directories) {
    // An area directory, named as its probe named it: without a backslash.
    std::string prefix(directory.substr(0, directory.find('\0')));
    prefix += '\\';
    // A file still being written when the run ended is dropped ...
    for (const std::string& name : FoundNames(prefix + "*." + std::string(kWritingExtension)))
      (void)calls::Delete(prefix + name);
    // ... and a whole one takes its target's place, as its run would have.
    for (const std::string& name : FoundNames(prefix + "*." + std::string(kWholeExtension))) {
      std::string whole = prefix + name;
      std::string target = WithExtension(whole, extension_);
      host::DosError error = calls::Delete(target);
      if (error == host::kDosOk || error == host::kDosFileNotFound)
        (void)calls::Rename(whole, target);
    }
  }
  return host::kDosOk;
}

}  // namespace morvelti::dos
