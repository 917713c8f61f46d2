/*
 * File operations built directly on POSIX calls, each returning kDosOk or a DOS error number and
 * handing its results back through pointers. Failures of calls that take a path mostly go through
 * LookupError, which looks at the parent directory to tell a missing file from a missing path;
 * failures on an open descriptor go straight to the errno table. A handle is the plain descriptor,
 * which the caller must give to Close.
 */
#include "host/posix/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_error.h"
#include "host/posix/errno_table.h"

namespace morvelti::host {

namespace {

// Works on the text alone: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT names the last component only when its directory exists.
int LookupError(int err, const std::string& path) {
  // For "a/b.txt", a missing "a" gives kDosPathNotFound, while an existing "a" without b.txt gives
  // kDosFileNotFound. The stat here may change errno, so the caller's value comes in as `err`.
  if (err == ENOENT) {
    struct stat parent {};
    if (stat(ParentOf(path).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
      return DosErrorFromErrno(err, HostCall::kLookupOnTheWay);
  }
  return DosErrorFromErrno(err, HostCall::kLookup);
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace

int PosixHostFiles::OpenRead(const std::string& path, FileHandle* handle) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LookupError(errno, path);
  struct stat st {};
  // Opening a directory read-only succeeds on POSIX, so it can only be turned away after the open.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;  // a directory never opens as a file
  }
  // Reads block normally; O_NONBLOCK only keeps a FIFO from hanging the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = fd;
  return kDosOk;
}

int PosixHostFiles::Read(FileHandle handle, char* buffer, std::size_t size,
                         std::size_t* got) {
  ssize_t n;
  do {
    // A single read may give fewer bytes than asked for; kDosOk with `*got` at 0 for a nonzero
    // size means the end of the file.
    n = read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *got = 0;
    return DosErrorFromErrno(errno, HostCall::kOther);
  }
  *got = static_cast<std::size_t>(n);
  return kDosOk;
}

int PosixHostFiles::Write(FileHandle handle, const char* data, std::size_t size,
                          std::size_t* written) {
  std::size_t done = 0;
  // A full disk is no error here: if 600 of 1000 bytes go out before ENOSPC, the result is kDosOk
  // with `*written` at 600, so callers must compare the count with the size.
  while (done < size) {
    ssize_t n = write(handle, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *written = done;
      int dos = DosErrorFromErrno(errno, HostCall::kWrite);
      return dos == kShortWrite ? kDosOk : dos;
    }
    // Without this, a write that takes nothing would repeat forever.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *written = done;
  return kDosOk;
}

int PosixHostFiles::Close(FileHandle handle) {
  // close() is not retried on EINTR: the descriptor is gone either way.
  if (close(handle) != 0 && errno != EINTR) {
    // Some file systems report a failed write only at close. Close has no byte count to fall
    // short, so -1 becomes kDosHandleDiskFull.
    int dos = DosErrorFromErrno(errno, HostCall::kWrite);
    return dos == kShortWrite ? kDosHandleDiskFull : dos;
  }
  return kDosOk;
}

int PosixHostFiles::Stat(const std::string& path, HostStat* result) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return LookupError(errno, path);
  result->kind = KindOf(st.st_mode);
  // Keeps the setuid, setgid and sticky bits along with the nine permission bits.
  result->mode = st.st_mode & 07777;
  result->owner_writable = (st.st_mode & S_IWUSR) != 0;
  return kDosOk;
}

int PosixHostFiles::ListDirectory(const std::string& path,
                                  std::vector<HostEntry>* entries) {
  entries->clear();
  int dir_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    if (errno == ENOTDIR) return kDosPathNotFound;
    int err = LookupError(errno, path);
    // The last component was itself meant to be a directory, so its absence counts as a missing
    // path.
    return err == kDosFileNotFound ? kDosPathNotFound : err;
  }
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    int err = errno;
    // The descriptor passes to the stream only when fdopendir succeeds; after that closedir closes
    // it. errno is saved first because close may change it.
    close(dir_fd);
    return DosErrorFromErrno(err, HostCall::kLookup);
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // fstatat follows links; a dangling one is no entry.
    if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) continue;
    HostEntry listed;
    listed.name = std::move(name);
    listed.kind = KindOf(st.st_mode);
    listed.owner_writable = (st.st_mode & S_IWUSR) != 0;
    entries->push_back(std::move(listed));
    errno = 0;
  }
  int err = errno;
  closedir(dir);
  return err == 0 ? kDosOk : DosErrorFromErrno(err, HostCall::kLookup);
}

int PosixHostFiles::CreateNew(const std::string& path, unsigned mode,
                              FileHandle* handle) {
  int fd;
  do {
    // O_EXCL makes an existing name fail with EEXIST, which becomes kDosAccessDenied, so no file
    // is ever overwritten. The umask may take bits from `mode`.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
              static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The table alone would answer kDosFileNotFound for kCreate even when the directory is
    // missing.
    if (errno == ENOENT) return LookupError(errno, path) == kDosFileNotFound
                                   ? kDosFileNotFound
                                   : kDosPathNotFound;
    return DosErrorFromErrno(errno, HostCall::kCreate);
  }
  *handle = fd;
  return kDosOk;
}

int PosixHostFiles::SetMode(FileHandle handle, unsigned mode) {
  // Unlike the mode given at creation, fchmod is not cut down by the umask.
  if (fchmod(handle, static_cast<mode_t>(mode)) != 0)
    return DosErrorFromErrno(errno, HostCall::kOther);
  return kDosOk;
}

int PosixHostFiles::Rename(const std::string& from, const std::string& to) {
  // An existing file at `to` is replaced in one step. A move to another file system fails with
  // EXDEV, which the table turns into kDosGeneralFailure.
  if (rename(from.c_str(), to.c_str()) != 0)
    return DosErrorFromErrno(errno, HostCall::kCreate);
  return kDosOk;
}

int PosixHostFiles::Remove(const std::string& path) {
  // A symbolic link is removed itself, not its target.
  if (unlink(path.c_str()) != 0) return LookupError(errno, path);
  return kDosOk;
}

// Making an entry in a directory takes both write and search permission, so both are asked for
// together.
int PosixHostFiles::CheckCanWriteIn(const std::string& path) {
  // The real user's rights, which are this process's own (no set-user-id).
  if (access(path.c_str(), W_OK | X_OK) != 0) return LookupError(errno, path);
  return kDosOk;
}

}  // namespace morvelti::host
