#include "host/win32/files.h"

#include <windows.h>
#include <aclapi.h>

#include "host/dos_error.h"
#include "host/win32/error_table.h"

namespace morvelti::host {

namespace {

// The most one ReadFile or WriteFile is asked to move.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

DosError LastError(Win32Call call) { return DosErrorFromWin32(GetLastError(), call); }

// Host path bytes are code page 437; every byte has a character there.
bool Widen(const std::string& bytes, std::wstring* wide) {
  wide->clear();
  // MultiByteToWideChar treats a length of 0 as an error, so an empty string is answered here.
  if (bytes.empty()) return true;
  // Keeps the cast to int below from overflowing.
  if (bytes.size() > kMaxChunk) return false;
  int size = static_cast<int>(bytes.size());
  // The first call only measures; the second fills the string, and must give the same length.
  int length = MultiByteToWideChar(437, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(437, 0, bytes.data(), size, wide->data(), length) == length;
}

// A name in code page 437; false when a character has no byte there.
bool Narrow(const wchar_t* wide, std::string* bytes) {
  bytes->clear();
  int length = static_cast<int>(wcslen(wide));
  if (length == 0) return true;
  BOOL lossy = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a character could turn into a similar-looking one, and the name
  // would then lead to another file or to none. With it, such a character sets lossy.
  int size = WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                 nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  bytes->resize(static_cast<std::size_t>(size));
  return WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, wide, length, bytes->data(),
                             size, nullptr, &lossy) == size &&
         !lossy;
}

// The directory bit is tested first, so it wins if both are set.
EntryKind KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

// Win32's attribute bits for read-only, hidden, system, directory and
// archive are DOS's own.
constexpr DWORD kDosAttributeBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                    FILE_ATTRIBUTE_ARCHIVE;
// What a replacement takes over from the file it replaces.
constexpr DWORD kCarriedBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The bits kept all lie below 0x100, so the cast to a byte loses none. Attributes 0x21, read-only
// and archive, give owner_writable false and DOS attributes 0x21; FILE_ATTRIBUTE_NORMAL, 0x80,
// gives 0.
void Describe(DWORD attributes, EntryKind* kind, bool* owner_writable,
              std::optional<std::uint8_t>* dos_attributes) {
  *kind = KindOf(attributes);
  *owner_writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  *dos_attributes = static_cast<std::uint8_t>(attributes & kDosAttributeBits);
}

// The attributes of what `path` names, a link followed to its target.
DosError AttributesOf(const std::wstring& path, DWORD* attributes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    return LastError(Win32Call::kOther);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    HANDLE target = CreateFileW(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return kDosFileNotFound;  // dangling
    BY_HANDLE_FILE_INFORMATION info{};
    BOOL ok = GetFileInformationByHandle(target, &info);
    CloseHandle(target);
    if (!ok) return kDosFileNotFound;
    data.dwFileAttributes = info.dwFileAttributes;
  }
  *attributes = data.dwFileAttributes;
  return kDosOk;
}

// The directory a host path's last component is in.
std::string ParentOf(const std::string& path) {
  // "C:\a\b" gives "C:\a", "C:\b" gives "C:\", "C:b" gives "C:" and "b" gives ".". A root keeps
  // its separator, because "C:" alone means the current directory of that drive.
  std::size_t separator = path.find_last_of("/\\");
  bool drive = path.size() >= 2 && path[1] == ':';
  if (separator == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (separator == 0 || (drive && separator == 2)) return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

// The path must not be empty, as back() needs a character. A bare drive counts because a separator
// after "C:" would change its current directory into its root.
bool EndsInSeparatorOrDrive(const std::string& path) {
  return path.back() == '/' || path.back() == '\\' || (path.size() == 2 && path[1] == ':');
}

}  // namespace

Win32HostFiles::~Win32HostFiles() {
  // A null slot belongs to a file already closed.
  for (void* handle : handles_)
    if (handle != nullptr) CloseHandle(handle);
  // Closing the handle is what gives a lock up; nothing else here releases one.
  for (const HeldLock& lock : locks_) CloseHandle(lock.handle);
}

// Takes the lowest free slot, so the number of a closed file is given out again: with slots 0 and
// 2 in use, the next file gets 1. Callers pass only handles that opened.
FileHandle Win32HostFiles::Keep(void* win32_handle) {
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i] == nullptr) {
      handles_[i] = win32_handle;
      return static_cast<FileHandle>(i);
    }
  }
  handles_.push_back(win32_handle);
  return static_cast<FileHandle>(handles_.size() - 1);
}

// Null stands for a negative number, one past the end or a closed file, which callers report as
// kDosInvalidHandle.
void* Win32HostFiles::HandleOf(FileHandle handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(handle)];
}

std::string Win32HostFiles::FailureReason() {
  // Reads the recorded error, since GetLastError may by now belong to a later call.
  const unsigned long last_error = LastWin32Error();
  if (last_error == ERROR_SUCCESS) return {};
  char text[256];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              last_error, 0, text, sizeof text, nullptr);
  // When no message can be had, size is 0 and the reason is empty.
  std::string reason(text, size);
  // The system's messages end in a full stop and a line end.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.' || reason.back() == ' '))
    reason.pop_back();
  return reason;
}

DosError Win32HostFiles::OpenRead(const std::string& path, bool plain_only,
                                  FileHandle* handle) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  // A DOS program's default open for reading lets others read but not write.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Win32Call::kOther);
  const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  // A directory never opens as a file; a device or a pipe is no plain file.
  if ((on_disk && GetFileInformationByHandle(file, &info) &&
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ||
      (plain_only && !on_disk)) {
    CloseHandle(file);
    return kDosAccessDenied;
  }
  *handle = Keep(file);
  return kDosOk;
}

DosError Win32HostFiles::Read(FileHandle handle, char* buffer, std::size_t size,
                         std::size_t* got) {
  *got = 0;
  HANDLE file = HandleOf(handle);
  if (file == nullptr) return kDosInvalidHandle;
  DWORD chunk = static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk);
  DWORD read = 0;
  if (!ReadFile(file, buffer, chunk, &read, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return kDosOk;
    return DosErrorFromWin32(error, Win32Call::kOther);
  }
  *got = read;
  return kDosOk;
}

DosError Win32HostFiles::Write(FileHandle handle, const char* data, std::size_t size,
                          std::size_t* written) {
  *written = 0;
  HANDLE file = HandleOf(handle);
  if (file == nullptr) return kDosInvalidHandle;
  std::size_t done = 0;
  while (done < size) {
    std::size_t left = size - done;
    DWORD chunk = static_cast<DWORD>(left < kMaxChunk ? left : kMaxChunk);
    DWORD n = 0;
    if (!WriteFile(file, data + done, chunk, &n, nullptr)) {
      *written = done;
      DosError dos = LastError(Win32Call::kWrite);
      return dos == kWin32ShortWrite ? kDosOk : dos;
    }
    if (n == 0) break;
    done += n;
  }
  *written = done;
  return kDosOk;
}

DosError Win32HostFiles::Close(FileHandle handle) {
  HANDLE file = HandleOf(handle);
  if (file == nullptr) return kDosInvalidHandle;
  handles_[static_cast<std::size_t>(handle)] = nullptr;
  if (!CloseHandle(file)) return LastError(Win32Call::kOther);
  return kDosOk;
}

DosError Win32HostFiles::Stat(const std::string& path, HostStat* stat) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  DWORD attributes = 0;
  if (DosError error = AttributesOf(wide, &attributes)) {
    // Not found names the last component only when its directory exists
    // (Wine says "file not found" for a drive that does not exist).
    std::wstring parent;
    DWORD parent_attributes = 0;
    if (error == kDosFileNotFound &&
        (!Widen(ParentOf(path), &parent) || AttributesOf(parent, &parent_attributes) != kDosOk ||
         !(parent_attributes & FILE_ATTRIBUTE_DIRECTORY)))
      return kDosPathNotFound;
    return error;
  }
  Describe(attributes, &stat->kind, &stat->owner_writable, &stat->dos_attributes);
  stat->mode = attributes & kCarriedBits;
  return kDosOk;
}

DosError Win32HostFiles::Visit(const std::string& path, bool /*write_bits*/,
                               const std::function<void(const HostEntry&)>& visit) {
  std::string directory = path.empty() ? "." : path;
  std::string prefix = EndsInSeparatorOrDrive(directory) ? directory : directory + "\\";
  std::wstring pattern;
  if (!Widen(prefix + "*", &pattern)) return kDosInvalidName;

  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // What the search says of a file or a missing directory varies; the
    // directory itself tells.
    std::wstring wide;
    DWORD attributes = 0;
    if (!Widen(directory, &wide) || AttributesOf(wide, &attributes) != kDosOk ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return kDosPathNotFound;
    if (error == ERROR_FILE_NOT_FOUND) return kDosOk;  // an empty root
    return DosErrorFromWin32(error, Win32Call::kOther);
  }
  // One entry, its buffers kept for the next.
  HostEntry entry;
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
      continue;
    bool named = Narrow(found.cFileName, &entry.name);
    if (found.cAlternateFileName[0] == L'\0' ||
        !Narrow(found.cAlternateFileName, &entry.short_name))
      entry.short_name.clear();
    if (!named) {
      // A name without a code page 437 form is reached by its alias only.
      if (entry.short_name.empty()) continue;
      entry.name = entry.short_name;
    }
    DWORD attributes = found.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      std::wstring target;
      if (!Widen(prefix + entry.name, &target) || AttributesOf(target, &attributes) != kDosOk)
        continue;  // a dangling link is no entry
    }
    Describe(attributes, &entry.kind, &entry.owner_writable, &entry.dos_attributes);
    visit(entry);
  } while (FindNextFileW(search, &found));
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return DosErrorFromWin32(error, Win32Call::kOther);
  return kDosOk;
}

DosError Win32HostFiles::CreateNew(const std::string& path, unsigned mode, bool exact_mode,
                                   FileHandle* handle) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  // A DOS program's default open for writing shares the file with no one.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Win32Call::kCreate);
  if (exact_mode) {
    FILE_BASIC_INFO info{};  // times of 0 are left as they are
    DWORD attributes = mode & kCarriedBits;
    info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)) {
      const DosError error = LastError(Win32Call::kOther);
      CloseHandle(file);
      DeleteFileW(wide.c_str());
      return error;
    }
  }
  *handle = Keep(file);
  return kDosOk;
}

DosError Win32HostFiles::GiveOwner(FileHandle /*handle*/, const std::string& /*path*/,
                                   const FileOwner& /*owner*/) {
  return kDosOk;
}

DosError Win32HostFiles::OpenInPlace(const std::string& path,
                                     const std::optional<FileOwner>& /*owner*/,
                                     FileHandle* handle) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Win32Call::kOther);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      info.nNumberOfLinks != 1) {
    CloseHandle(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return LastError(Win32Call::kOther);
  }
  *handle = Keep(file);
  return kDosOk;
}

DosError Win32HostFiles::CutTo(FileHandle handle, std::uint64_t size) {
  HANDLE file = HandleOf(handle);
  if (file == nullptr) return kDosInvalidHandle;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // A full disk here is "disk full" itself, not a short write.
  if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end))
    return LastError(Win32Call::kOther);
  return kDosOk;
}

DosError Win32HostFiles::Rename(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (!Widen(from, &wide_from) || !Widen(to, &wide_to)) return kDosInvalidName;
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING))
    return LastError(Win32Call::kCreate);
  return kDosOk;
}

DosError Win32HostFiles::CheckWritable(const std::string& path) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Win32Call::kOther);
  CloseHandle(file);
  return kDosOk;
}

DosError Win32HostFiles::CheckCanWriteIn(const std::string& /*path*/) { return kDosOk; }

DosError Win32HostFiles::SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    HANDLE file = HandleOf(handles[i]);
    if (file == nullptr || !FlushFileBuffers(file)) {
      *failed = i;
      return file == nullptr ? kDosInvalidHandle : LastError(Win32Call::kOther);
    }
  }
  return kDosOk;
}

DosError Win32HostFiles::CheckSameFile(FileHandle /*handle*/, const std::string& /*path*/) {
  return kDosOk;
}

DosError Win32HostFiles::SyncDirectory(const std::string& /*path*/) { return kDosOk; }

DosError Win32HostFiles::Remove(const std::string& path) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  if (!DeleteFileW(wide.c_str())) return LastError(Win32Call::kOther);
  return kDosOk;
}

DosError Win32HostFiles::FullPath(const std::string& path, std::string* full) {
  std::wstring wide;
  if (!Widen(path.empty() ? std::string(".") : path, &wide)) return kDosInvalidName;
  std::wstring completed(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(completed.size()),
                                    completed.data(), nullptr);
    if (length == 0) return LastError(Win32Call::kOther);
    if (length < completed.size()) {
      completed.resize(length);
      break;
    }
    completed.resize(length);  // the size it needs, its NUL included
  }
  if (!Narrow(completed.c_str(), full)) return kDosInvalidName;
  return kDosOk;
}

namespace {

// The path the system resolves an open handle to.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                             static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// Whether the file open at `file` is the entry `name` of the directory
// `directory` itself, not one a link at that name leads to: a reparse point
// there is the link itself, opened as such; and where the system follows a
// link even so (Wine, over a host's symbolic link), the file's own path is
// not the directory's path and the name.
bool IsTheEntryItself(HANDLE file, const std::wstring& directory, const std::wstring& name) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  HANDLE folder = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::wstring expected = FinalPathOf(folder);
  CloseHandle(folder);
  const std::wstring found = FinalPathOf(file);
  if (expected.empty() || found.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  return CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), found.c_str(),
                              static_cast<int>(found.size()), TRUE) == CSTR_EQUAL;
}

// Whether the directory's own access list lets everyone make files in it.
bool EveryoneMayAddFiles(const std::wstring& directory) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(directory.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  bool allowed = false;
  if (dacl != nullptr && AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0,
                                                  0, 0, &everyone)) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) break;
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      if (header->AceFlags & INHERIT_ONLY_ACE) continue;
      // Allowed and denied entries have the same layout.
      const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
      if (!EqualSid(const_cast<DWORD*>(&ace->SidStart), everyone) ||
          !(ace->Mask & (FILE_ADD_FILE | GENERIC_WRITE | GENERIC_ALL)))
        continue;
      if (header->AceType == ACCESS_DENIED_ACE_TYPE) break;
      if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
        allowed = true;
        break;
      }
    }
    FreeSid(everyone);
  }
  LocalFree(descriptor);
  return allowed;
}

// Lets everyone read and write the lock file and nothing more, as the
// directory lets everyone make files (a world-writable directory under
// Wine, whose new files otherwise take the Unix umask).
void OpenToEveryone(HANDLE file) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
    return;
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR descriptor{};
  if (SetEntriesInAclW(1, &access, nullptr, &dacl) == ERROR_SUCCESS) {
    // Set on the object itself, with none of the directory's inheritable
    // entries merged in.
    if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE) &&
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, &descriptor);
    LocalFree(dacl);
  }
  FreeSid(everyone);
}

}  // namespace

DosError Win32HostFiles::TryLockFile(const std::string& path, const std::string& staging,
                                     LockTry* result) {
  result->outcome = LockTry::Outcome::kHeld;
  result->holder = 0;  // LockFileEx does not tell who holds a lock
  std::wstring wide, wide_staging, directory;
  if (!Widen(path, &wide) || !Widen(staging, &wide_staging) || !Widen(ParentOf(path), &directory))
    return kDosInvalidName;
  const std::size_t name_start = wide.find_last_of(L"/\\");
  const std::wstring name = name_start == std::wstring::npos ? wide : wide.substr(name_start + 1);
  // Shared with everyone, so that nobody's use of the file is hindered;
  // hidden, as it is no file of the board's. A link at the name is opened
  // as itself, never followed, and a new file is made only where no name
  // is, a link to nowhere among them.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Its maker may also set who else may open it.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, kShare,
                            nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const bool made = file != INVALID_HANDLE_VALUE;
  if (!made) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      // This process may not make files here: it writes nothing here.
      result->outcome = LockTry::Outcome::kNotNeeded;
      return kDosOk;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return LastError(Win32Call::kCreate);
    file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        // A name that is there and opens nothing: a link to nowhere.
        SetLastError(ERROR_ACCESS_DENIED);
        return LastError(Win32Call::kOther);
      }
      if (error == ERROR_ACCESS_DENIED) {
        // A lock file this process may not open: it needs none where it
        // may not make files either, which only a try tells.
        HANDLE probe = CreateFileW(wide_staging.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        const DWORD probe_error = GetLastError();
        if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
        if (probe == INVALID_HANDLE_VALUE &&
            (probe_error == ERROR_ACCESS_DENIED || probe_error == ERROR_WRITE_PROTECT)) {
          result->outcome = LockTry::Outcome::kNotNeeded;
          return kDosOk;
        }
        SetLastError(error);
      }
      return LastError(Win32Call::kCreate);
    }
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (!made && !IsTheEntryItself(file, directory, name))) {
    CloseHandle(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return LastError(Win32Call::kOther);
  }
  if (made && EveryoneMayAddFiles(directory)) OpenToEveryone(file);
  for (const HeldLock& held : locks_) {
    if (held.volume == info.dwVolumeSerialNumber && held.index_high == info.nFileIndexHigh &&
        held.index_low == info.nFileIndexLow) {
      CloseHandle(file);
      result->outcome = LockTry::Outcome::kTaken;
      return kDosOk;
    }
  }
  OVERLAPPED at{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION) return kDosOk;
    SetLastError(error);
    return LastError(Win32Call::kOther);
  }
  locks_.push_back({file, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow});
  result->outcome = LockTry::Outcome::kTaken;
  return kDosOk;
}

DosError Win32HostFiles::Identify(const std::string& path, FileIdentity* identity) {
  std::wstring wide;
  if (!Widen(path, &wide)) return kDosInvalidName;
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(Win32Call::kOther);
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(handle, &info);
  const DosError error = ok ? kDosOk : LastError(Win32Call::kOther);
  CloseHandle(handle);
  if (!ok) return error;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return kDosOk;
}

// Differs between processes running at the same time, but is the same on every call within one.
std::string Win32HostFiles::UniqueNamePart() { return std::to_string(GetCurrentProcessId()); }

}  // namespace morvelti::host
