#include "host/dos/files.h"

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
// The journal of an area directory's files being written, and its name
// slot: an 8.3 name and its NUL.
constexpr std::string_view kJournalName = "MORVELTI.$$$";
constexpr std::uint16_t kSlotBytes = 13;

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

// Whether the directory part of `path` exists; a root or the current
// directory always does.
bool DirectoryPartExists(std::string_view path) {
  std::size_t start = host::NameStart(path);
  std::string_view directory = path.substr(0, start);
  // The trailing separator goes before DOS is asked. A directory part of "\" then becomes empty
  // and "C:\" becomes "C:", which count as existing without a call.
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    directory.remove_suffix(1);
  if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) return true;
  std::uint16_t attributes = 0;
  return calls::GetAttributes(std::string(directory), &attributes) == host::kDosOk &&
         (attributes & kDirectory) != 0;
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

namespace {

// Opens `path` to be written over from its start, deny all, or creates it
// where it is missing: one look for the name, as creating the file takes
// (INT 21h AX=6C00h; where that fails, AH=3Dh and then AH=3Ch). `*created`
// tells which.
host::DosError OpenOrCreate(const std::string& path, host::FileHandle* handle, bool* created) {
  Registers r;
  r.ax = 0x6C00;
  r.bx = kOpenWriteDenyAll;
  r.dx = 0x0011;  // open it if it exists, create it if not
  r.si = Offset(path.c_str());
  CallFileDos(r);
  *created = false;
  if (!r.carry) {
    *handle = r.ax;
    *created = r.cx == 2;
    return host::kDosOk;
  }
  // Before DOS 4 there is no such call; DOSBox's tells the error of its
  // attempt to create a file that it may not open. The open tells why.
  host::DosError error = calls::Open(path, kOpenWriteDenyAll, handle);
  if (error != host::kDosFileNotFound) return error;
  *created = true;
  return calls::Create(path, 0, handle);
}

// Writes `size` bytes at `offset` of an open file; a short write is an
// error of its own, as the journal must hold what it says.
host::DosError WriteAt(host::FileHandle handle, std::uint16_t offset, const char* data,
                       std::uint16_t size) {
  Registers r;
  r.ax = 0x4200;
  r.bx = static_cast<std::uint16_t>(handle);
  r.dx = offset;
  CallFileDos(r);
  if (r.carry) return ErrorOfCall(r.ax);
  std::uint16_t written = 0;
  host::DosError error = calls::Write(handle, data, size, &written);
  return error == host::kDosOk && written < size ? host::kDosHandleDiskFull : error;
}

}  // namespace

// DOS keeps the state of a search in the current transfer area, so this one is pointed at record_
// and the former address kept. Searches may nest, provided that the inner one is destroyed before
// the outer goes on.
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

// Function 4Fh takes no argument but the transfer area, which must be this object's record again.
// An error ends the search just as running out of names does.
bool DirectorySearch::Next() {
  Registers r;
  r.ax = 0x4F00;
  CallFileDos(r);
  return !r.carry;
}

std::string_view DirectorySearch::name() const {
  // The found name lies at 0x1E of the record: at most 8 + 1 + 3 characters and a NUL, 13 bytes.
  // The view points into the record, so the next Next changes it; FoundNames therefore copies.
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

host::FileFacts NativeDosFiles::Describe(std::string_view, host::DosError) { return {}; }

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
  const std::size_t name_start = host::NameStart(target);
  std::string journal = target.substr(0, name_start);
  journal += kJournalName;
  if (journal_open_ && journal != journal_path_) DropJournal();
  replacement->target = target;
  replacement->handle = -1;
  replacement->open = false;
  created_ = false;
  touched_ = false;
  if (!journal_open_) {
    // The first file in this directory: its journal, empty until the
    // bytes come with the first write. The new entry goes to the disk at
    // once, so that no change waits in DOS's buffers while it looks
    // through the directory: how often the disk is written does not hang
    // on the directory's size.
    host::FileHandle handle = -1;
    if (host::DosError error = calls::Create(journal, 0, &handle)) return error;
    journal_path_ = journal;
    journal_handle_ = handle;
    journal_open_ = true;
    journal_filled_ = false;
    if (host::DosError error = calls::Commit(handle)) return error;
  }
  if (!journal_filled_) {
    // Until the journal holds the bytes, the file is only looked at.
    std::uint16_t attributes = 0;
    host::DosError error = calls::GetAttributes(target, &attributes);
    if (error == host::kDosOk && (attributes & (kReadOnly | kDirectory)))
      error = host::kDosAccessDenied;
    return error == host::kDosFileNotFound ? host::kDosOk : error;
  }
  if (host::DosError error = Record(target.substr(name_start))) return error;
  host::DosError error = OpenOrCreate(target, &replacement->handle, &created_);
  std::uint16_t attributes = 0;
  // Some DOSes (DOSBox's among them) fail a read-only file or a directory
  // in the file's place with another error than DOS's own "access denied".
  if (error != host::kDosOk && calls::GetAttributes(target, &attributes) == host::kDosOk &&
      (attributes & (kReadOnly | kDirectory)))
    error = host::kDosAccessDenied;
  replacement->open = error == host::kDosOk;
  return error;
}

host::DosError NativeDosFiles::Record(std::string_view name) {
  char slot[kSlotBytes] = {};
  for (std::size_t i = 0; i < name.size() && i < kSlotBytes - 1; ++i) slot[i] = name[i];
  if (host::DosError error = WriteAt(journal_handle_, 0, slot, kSlotBytes)) return error;
  return calls::Commit(journal_handle_);
}

host::DosError NativeDosFiles::WriteBytes(host::FileHandle handle, const host::Bytes& bytes,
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
      if (CallDosOnFarBuffer(ax, static_cast<std::uint16_t>(handle), chunk,
                             far_texts_->At(bytes.offset + *written)))
        return ErrorOfCall(ax);
      count = ax;
    } else {
      const char* data = bytes.data + *written;
      if (bytes.memory != nullptr) {
        bytes.memory->Get(bytes.offset + *written, buffer, chunk);
        data = buffer;
      }
      if (host::DosError error = calls::Write(handle, data, chunk, &count)) return error;
    }
    *written += count;
    if (count < chunk) break;  // the disk is full
  }
  return host::kDosOk;
}

host::DosError NativeDosFiles::Write(host::Replacement& replacement, const host::Bytes& bytes,
                                     std::size_t* written) {
  *written = 0;
  if (!journal_filled_) {
    // The journal takes the bytes whole, after an empty name slot, before
    // its slot names any file, and before the first file is touched.
    char empty[kSlotBytes] = {};
    std::size_t kept = 0;
    host::DosError error = WriteAt(journal_handle_, 0, empty, kSlotBytes);
    if (error == host::kDosOk) error = WriteBytes(journal_handle_, bytes, &kept);
    if (error == host::kDosOk && kept == bytes.size) error = calls::Commit(journal_handle_);
    if (error != host::kDosOk || kept < bytes.size) return error;
    journal_filled_ = true;
    const std::string& target = replacement.target;
    if (host::DosError record_error = Record(std::string_view(target).substr(host::NameStart(target))))
      return record_error;
    if (host::DosError open_error = OpenOrCreate(target, &replacement.handle, &created_))
      return open_error;
    replacement.open = true;
  }
  // Room for the whole file beside the old one, as a file written under
  // another name would need: otherwise the disk is full, and the old
  // file is not touched.
  if (FreeBytes(replacement.target) < bytes.size) return host::kDosOk;
  touched_ = true;
  host::DosError error = WriteBytes(replacement.handle, bytes, written);
  // Writing nothing at the end cuts off what an old, longer file had there.
  std::uint16_t none = 0;
  if (error == host::kDosOk && *written == bytes.size)
    error = calls::Write(replacement.handle, "", 0, &none);
  return error;
}

std::uint32_t NativeDosFiles::FreeBytes(std::string_view path) {
  Registers r;
  r.ax = 0x3600;
  r.dx = path.size() >= 2 && path[1] == ':' ? static_cast<std::uint16_t>((path[0] & ~0x20) - 'A' + 1) : 0;
  CallFileDos(r);
  if (r.ax == 0xFFFF) return 0xFFFFFFFFu;  // no such drive: the open says so
  return static_cast<std::uint32_t>(r.ax) * r.bx * r.cx;
}

host::DosError NativeDosFiles::Install(std::span<host::Replacement> batch, bool durable_names,
                                       host::InstallFailure* failure) {
  host::DosError error = host::kDosOk;
  for (host::Replacement& replacement : batch) {
    if (error != host::kDosOk) {
      Abandon(replacement);
      continue;
    }
    error = calls::Commit(replacement.handle);
    host::DosError close_error = calls::Close(replacement.handle);
    replacement.open = false;
    if (error == host::kDosOk) error = close_error;
    if (error != host::kDosOk) {
      // Maybe not whole on the disk: the journal makes it whole next time.
      keep_journal_ = true;
      // DOS names no file beside a report: the failure's path is enough.
      failure->path = replacement.path;
    }
  }
  if (durable_names) DropJournal();
  return error;
}

void NativeDosFiles::Abandon(host::Replacement& replacement) {
  if (replacement.open) (void)calls::Close(replacement.handle);
  replacement.open = false;
  if (touched_) {
    keep_journal_ = true;  // written in part: the next run's lock makes it whole
  } else if (created_) {
    (void)calls::Delete(replacement.target);  // it was not there before
  }
  touched_ = created_ = false;
}

void NativeDosFiles::DropJournal() {
  if (!journal_open_) return;
  (void)calls::Close(journal_handle_);
  if (!keep_journal_) (void)calls::Delete(journal_path_);
  journal_open_ = false;
  keep_journal_ = false;
}

host::DosError NativeDosFiles::Lock(std::span<const std::string> directories,
                                    host::BoardLock* lock) {
  lock->taken = true;
  for (std::string_view directory : directories) PutRightAfterEndedRun(directory);
  return host::kDosOk;
}

void NativeDosFiles::PutRightAfterEndedRun(std::string_view directory) {
  // An area directory, named as its probe named it: without a backslash.
  std::string prefix(directory.substr(0, directory.find('\0')));
  prefix += '\\';
  const std::string journal = prefix + std::string(kJournalName);
  host::FileHandle handle = -1;
  if (calls::Open(journal, kOpenRead, &handle) != host::kDosOk) return;
  // A run ended while the file its journal names was being written: that
  // file is written whole from the journal's bytes, as the run would have.
  // Should that fail on the way, the journal stays for the next run; a
  // file that does not open for writing was not written by that run either.
  char buffer[512];
  std::uint16_t got = 0;
  bool done = true;
  if (calls::Read(handle, buffer, kSlotBytes, &got) == host::kDosOk && got == kSlotBytes &&
      buffer[kSlotBytes - 1] == 0) {
    std::string_view name(buffer);
    host::FileHandle target = -1;
    bool created = false;
    if (name.size() > extension_.size() && name.find_first_of("\\/:") == std::string_view::npos &&
        name.substr(name.size() - extension_.size()) == extension_ &&
        name[name.size() - extension_.size() - 1] == '.' &&
        OpenOrCreate(prefix + std::string(name), &target, &created) == host::kDosOk) {
      std::uint16_t put = 0;
      while ((done = calls::Read(handle, buffer, sizeof buffer, &got) == host::kDosOk) && got > 0 &&
             (done = calls::Write(target, buffer, got, &put) == host::kDosOk && put == got)) {
      }
      done = done && calls::Write(target, buffer, 0, &put) == host::kDosOk &&
             calls::Commit(target) == host::kDosOk;
      done = calls::Close(target) == host::kDosOk && done;
    }
  }
  (void)calls::Close(handle);
  if (done) (void)calls::Delete(journal);
}

}  // namespace morvelti::dos
