#include "host/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "host/dos_error.h"
#include "host/posix/break_signals.h"
#include "host/posix/error_table.h"

namespace morvelti::host {

namespace {

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT names the last component only when its directory exists.
DosError LookupError(int err, const std::string& path) {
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

// The kind a directory entry's type gives without a stat; none for a link
// (its target decides) or where the file system does not say.
std::optional<EntryKind> KindOfEntry(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::kFile;
    case DT_DIR: return EntryKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN: return std::nullopt;
    default: return EntryKind::kOther;
  }
}

DosError SyncError(int err) {
  DosError dos = DosErrorFromErrno(err, HostCall::kWrite);
  return dos == kShortWrite ? kDosHandleDiskFull : dos;
}

// The local file systems whose permission bits (with the ACLs, which never
// take from a file's owner what the bits give) alone decide who may write
// a file: not a network or user-space file system, whose server may decide
// otherwise.
bool BitsDecideOn(decltype(statfs::f_type) type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

constexpr unsigned kStatxWanted =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_MNT_ID;
constexpr std::uint64_t kUnchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

}  // namespace

PosixHostFiles::HeldDirectory& PosixHostFiles::Held(std::string_view directory, bool hold) {
  static_assert(kNotHeld == AT_FDCWD);
  // Most calls are in the directory of the call before.
  if (last_held_ != nullptr && last_held_->path == directory) return *last_held_;
  for (HeldDirectory& held : held_)
    if (held.path == directory) return *(last_held_ = &held);
  if (!hold) {
    unheld_ = HeldDirectory(std::string(), AT_FDCWD);
    return unheld_;
  }
  HeldDirectory& held = held_.emplace_back(std::string(directory), AT_FDCWD);
  int fd;
  do {
    fd = open(held.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  held.readable = fd >= 0;
  // A directory that may be entered but not read is still held, for the
  // lookups in it.
  if (fd < 0 && errno == EACCES) fd = open(held.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    held.fd = fd;
    last_held_ = &held;
  } else if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
    // Out of descriptors, say: the next call tries again.
    held_.pop_back();
    unheld_ = HeldDirectory(std::string(), AT_FDCWD);
    return unheld_;
  }
  return held;
}

PosixHostFiles::HeldDirectory& PosixHostFiles::DirectoryOf(const std::string& path,
                                                            const char** name, bool hold) {
  // The C library's search from the end, which looks at many bytes at a
  // time: a path's name is most of what is searched.
  const void* found = memrchr(path.data(), '/', path.size());
  const std::size_t slash =
      found ? static_cast<std::size_t>(static_cast<const char*>(found) - path.data())
            : std::string::npos;
  std::string_view directory = slash == std::string::npos ? std::string_view(".")
                               : slash == 0                ? std::string_view("/")
                                           : std::string_view(path).substr(0, slash);
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  HeldDirectory& held = name_start < path.size() ? Held(directory, hold) : Held({}, hold);
  *name = held.fd == AT_FDCWD ? path.c_str() : path.c_str() + name_start;
  return held;
}

void PosixHostFiles::LearnFacts(HeldDirectory& directory) {
  if (directory.facts_known) return;
  directory.facts_known = true;
  if (directory.fd == AT_FDCWD) return;
  if (!euid_) euid_ = static_cast<unsigned>(geteuid());
  struct statx st {};
  struct statfs fs {};
  if (statx(directory.fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStatxWanted, &st) != 0 ||
      (st.stx_mask & kStatxWanted) != kStatxWanted || fstatfs(directory.fd, &fs) != 0)
    return;
  directory.bits_decide = BitsDecideOn(fs.f_type) && (fs.f_flags & ST_RDONLY) == 0;
  directory.mount = st.stx_mnt_id;
  // Of this user's own, and with no write bit for the group (which, with
  // an ACL, is the most any named user or group gets) or for others.
  directory.private_entries = directory.bits_decide && st.stx_uid == *euid_ &&
                              (st.stx_mode & (S_IWGRP | S_IWOTH)) == 0;
}

DosError PosixHostFiles::OpenRead(const std::string& path, bool plain_only,
                                  FileHandle* handle) {
  const char* name;
  const HeldDirectory& directory = DirectoryOf(path, &name, /*hold=*/false);
  struct stat st {};
  // A plain file only: refused before the open, which does something for
  // some devices, and again after it, for one put in the file's place
  // meanwhile.
  if (plain_only) {
    if (fstatat(directory.fd, name, &st, 0) != 0) return LookupError(errno, path);
    if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  }
  int fd;
  do {
    fd = openat(directory.fd, name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LookupError(errno, path);
  // A directory never opens as a file.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (plain_only && !S_ISREG(st.st_mode))) {
    close(fd);
    return kDosAccessDenied;
  }
  // Reads block normally; O_NONBLOCK only keeps a FIFO from hanging the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = fd;
  return kDosOk;
}

DosError PosixHostFiles::Read(FileHandle handle, char* buffer, std::size_t size,
                         std::size_t* got) {
  ssize_t n;
  for (;;) {
    // A read that waits for data (a FIFO, a device) ends on a break signal.
    if (BreakSignalPending()) {
      *got = 0;
      return kDosOk;
    }
    if (!WaitReadableOrSignal(handle, -1)) continue;
    n = read(handle, buffer, size);
    if (n >= 0 || errno != EINTR) break;
  }
  if (n < 0) {
    *got = 0;
    return DosErrorFromErrno(errno, HostCall::kOther);
  }
  *got = static_cast<std::size_t>(n);
  return kDosOk;
}

DosError PosixHostFiles::Write(FileHandle handle, const char* data, std::size_t size,
                          std::size_t* written) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(handle, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *written = done;
      DosError dos = DosErrorFromErrno(errno, HostCall::kWrite);
      return dos == kShortWrite ? kDosOk : dos;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *written = done;
  return kDosOk;
}

DosError PosixHostFiles::Close(FileHandle handle) {
  // close() is not retried on EINTR: the descriptor is gone either way.
  if (close(handle) != 0 && errno != EINTR) {
    DosError dos = DosErrorFromErrno(errno, HostCall::kWrite);
    return dos == kShortWrite ? kDosHandleDiskFull : dos;
  }
  return kDosOk;
}

DosError PosixHostFiles::Stat(const std::string& path, HostStat* result) {
  const char* name;
  HeldDirectory& directory = DirectoryOf(path, &name, /*hold=*/false);
  struct statx st {};
  if (statx(directory.fd, name, AT_STATX_SYNC_AS_STAT, kStatxWanted, &st) != 0)
    return LookupError(errno, path);
  const mode_t mode = st.stx_mode;
  result->kind = KindOf(mode);
  // Only the permission bits carry over to a replacement: never setuid,
  // setgid or sticky, which the new file's owner did not set.
  result->mode = mode & 0777;
  result->owner_writable = (mode & S_IWUSR) != 0;
  result->shown_writable = false;
  result->owner.reset();
  if ((st.stx_mask & (STATX_UID | STATX_GID)) == (STATX_UID | STATX_GID))
    result->owner = FileOwner{st.stx_uid, st.stx_gid};
  if (S_ISREG(mode) && (mode & S_IWUSR) != 0 && (st.stx_mask & kStatxWanted) == kStatxWanted &&
      (st.stx_attributes_mask & kUnchangeable) == kUnchangeable &&
      (st.stx_attributes & kUnchangeable) == 0) {
    LearnFacts(directory);
    // On the directory's own mount (not through a link to another) and
    // this user's own file: what faccessat would say is known.
    result->shown_writable = directory.bits_decide && st.stx_mnt_id == directory.mount &&
                             st.stx_uid == *euid_;
  }
  return kDosOk;
}

PosixHostFiles::~PosixHostFiles() {
  for (int fd : locked_files_) close(fd);
  for (const HeldDirectory& held : held_)
    if (held.fd != AT_FDCWD) close(held.fd);
}

DosError PosixHostFiles::Visit(const std::string& path, bool write_bits,
                          const std::function<void(const HostEntry&)>& visit) {
  // A new reading of the directory as the run holds it.
  const HeldDirectory& held = Held(path, /*hold=*/false);
  int dir_fd = held.fd == AT_FDCWD ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : openat(held.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    if (errno == ENOTDIR) return DosErrorFromErrno(errno, HostCall::kLookup);
    DosError err = LookupError(errno, path);
    return err == kDosFileNotFound ? kDosPathNotFound : err;
  }
  // The entries come in blocks of the kernel's own records, read into a
  // buffer the run keeps: the C library's directory stream would take a
  // new 32 KiB block for every reading. A visit that lists again from
  // inside takes a buffer of its own.
  std::unique_ptr<std::uint64_t[]> buffer = std::move(listing_buffer_);
  if (!buffer) buffer = std::make_unique<std::uint64_t[]>(kListingBufferWords);
  char* const bytes = reinterpret_cast<char*>(buffer.get());
  // One entry, its name's buffer kept for the next, so that a long listing
  // costs no allocation per entry.
  HostEntry listed;
  int err = 0;
  for (;;) {
    const ssize_t got = getdents64(dir_fd, bytes, kListingBufferWords * sizeof(std::uint64_t));
    if (got < 0 && errno == EINTR) continue;  // a signal came before any entry
    if (got <= 0) {
      if (got < 0) err = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(bytes + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      std::optional<EntryKind> kind = KindOfEntry(entry->d_type);
      listed.owner_writable = true;
      if (!kind || write_bits) {
        // Only a link, an entry of unknown type, or a wanted write bit needs
        // a look at the entry itself; fstatat follows links, and a dangling
        // one is no entry.
        struct stat st {};
        if (fstatat(dir_fd, name, &st, 0) != 0) continue;
        kind = KindOf(st.st_mode);
        listed.owner_writable = (st.st_mode & S_IWUSR) != 0;
      }
      listed.name.assign(name);
      listed.kind = *kind;
      visit(listed);
    }
  }
  close(dir_fd);
  listing_buffer_ = std::move(buffer);
  return err == 0 ? kDosOk : DosErrorFromErrno(err, HostCall::kLookup);
}

DosError PosixHostFiles::CreateNew(const std::string& path, unsigned mode, bool exact_mode,
                                   FileHandle* handle) {
  const char* name;
  HeldDirectory& directory = DirectoryOf(path, &name);
  int fd;
  do {
    fd = openat(directory.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return LookupError(errno, path) == kDosFileNotFound
                                   ? kDosFileNotFound
                                   : kDosPathNotFound;
    return DosErrorFromErrno(errno, HostCall::kCreate);
  }
  if (!exact_mode) {
    *handle = fd;
    return kDosOk;
  }
  if (!umask_) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    umask_ = static_cast<unsigned>(mask);
  }
  if (!directory.default_acl) {
    // No default ACL (or none possible there): the umask alone decides.
    const std::string parent = ParentOf(path);
    const bool none = getxattr(parent.c_str(), "system.posix_acl_default", nullptr, 0) < 0 &&
                      (errno == ENODATA || errno == ENOTSUP);
    directory.default_acl = !none;
  }
  if (((mode & *umask_) != 0 || *directory.default_acl) &&
      fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    const DosError error = DosErrorFromErrno(errno, HostCall::kOther);
    close(fd);
    unlinkat(directory.fd, name, 0);
    return error;
  }
  *handle = fd;
  return kDosOk;
}

DosError PosixHostFiles::GiveOwner(FileHandle handle, const std::string& path,
                                   const FileOwner& owner) {
  const char* name;
  HeldDirectory& directory = DirectoryOf(path, &name);
  std::optional<FileOwner> made = directory.made_owner;
  if (!made) {
    struct stat st {};
    if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno, HostCall::kOther);
    made = FileOwner{st.st_uid, st.st_gid};
    if (directory.fd != AT_FDCWD) directory.made_owner = made;
  }
  if (*made == owner) return kDosOk;
  // Root may give any owner; another user only a group of its own, to a
  // file it owns and whose owner stays.
  if (fchown(handle, static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)) != 0)
    return DosErrorFromErrno(errno, HostCall::kOther);
  return kDosOk;
}

DosError PosixHostFiles::OpenInPlace(const std::string& path, const std::optional<FileOwner>& owner,
                                     FileHandle* handle) {
  const char* name;
  const int directory = DirectoryOf(path, &name).fd;
  // Never through a link, and never waiting for a FIFO's other end: the
  // file may lie in a directory another user may change.
  int fd;
  do {
    fd = openat(directory, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return LookupError(errno, path);
    const DosError dos = DosErrorFromErrno(errno, HostCall::kOther);
    // A link, or a FIFO that nobody reads.
    return errno == ELOOP || errno == ENXIO ? kDosAccessDenied : dos;
  }
  struct stat st {};
  int refusal = 0;
  if (fstat(fd, &st) != 0) {
    refusal = errno;
  } else if (!S_ISREG(st.st_mode)) {
    refusal = EPERM;
  } else if (st.st_nlink != 1) {
    refusal = EMLINK;  // its other names would get the new bytes too
  } else if (owner && FileOwner{st.st_uid, st.st_gid} != *owner) {
    refusal = EPERM;  // another file, put in its place since it was looked at
  }
  if (refusal != 0) {
    close(fd);
    DosErrorFromErrno(refusal, HostCall::kOther);  // for the reason told
    return kDosAccessDenied;
  }
  // O_NONBLOCK stays: it changes nothing in the writes of a plain file.
  *handle = fd;
  return kDosOk;
}

DosError PosixHostFiles::CutTo(FileHandle handle, std::uint64_t size) {
  int result;
  do {
    result = ftruncate(handle, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return SyncError(errno);
  return kDosOk;
}

DosError PosixHostFiles::Rename(const std::string& from, const std::string& to) {
  const char* from_name;
  const char* to_name;
  const int from_directory = DirectoryOf(from, &from_name).fd;
  const int to_directory = DirectoryOf(to, &to_name).fd;
  if (renameat(from_directory, from_name, to_directory, to_name) != 0)
    return DosErrorFromErrno(errno, HostCall::kCreate);
  return kDosOk;
}

std::string PosixHostFiles::FailureReason() {
  const int err = LastHostErrno();
  return err == 0 ? std::string() : std::string(std::strerror(err));
}

DosError PosixHostFiles::Remove(const std::string& path) {
  const char* name;
  const int directory = DirectoryOf(path, &name).fd;
  if (unlinkat(directory, name, 0) != 0) return LookupError(errno, path);
  return kDosOk;
}

DosError PosixHostFiles::FullPath(const std::string& path, std::string* full) {
  if (!path.empty() && path[0] == '/') {
    *full = path;
    return kDosOk;
  }
  std::string directory(256, '\0');
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return DosErrorFromErrno(errno, HostCall::kLookup);
    directory.resize(directory.size() * 2);
  }
  directory.resize(std::char_traits<char>::length(directory.c_str()));
  if (!path.empty() && directory.back() != '/') directory += '/';
  *full = directory + path;
  return kDosOk;
}

DosError PosixHostFiles::CheckWritable(const std::string& path) {
  const char* name;
  const int directory = DirectoryOf(path, &name, /*hold=*/false).fd;
  if (faccessat(directory, name, W_OK, AT_EACCESS) != 0)
    return DosErrorFromErrno(errno, HostCall::kOther);
  return kDosOk;
}

DosError PosixHostFiles::SyncFiles(const std::vector<FileHandle>& handles, std::size_t* failed) {
  // Every file's write-back is started first, so that the disk takes them
  // together and the data syncs that follow mostly find it done: one
  // journal commit for the batch instead of one for each file. The
  // descriptors are the ones the files were written through: a name
  // another user can replace is never opened again.
#ifdef SYNC_FILE_RANGE_WRITE
  for (FileHandle fd : handles) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  for (std::size_t i = 0; i < handles.size(); ++i) {
    int result;
    do {
      result = fdatasync(handles[i]);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      *failed = i;
      return SyncError(errno);
    }
  }
  return kDosOk;
}

DosError PosixHostFiles::CheckSameFile(FileHandle handle, const std::string& path) {
  const char* name;
  HeldDirectory& directory = DirectoryOf(path, &name);
  LearnFacts(directory);
  if (directory.private_entries) return kDosOk;
  struct stat open_file {}, named {};
  if (fstat(handle, &open_file) != 0) return DosErrorFromErrno(errno, HostCall::kOther);
  if (fstatat(directory.fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
    return LookupError(errno, path);
  if (named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino)
    return kDosAccessDenied;
  return kDosOk;
}

DosError PosixHostFiles::SyncDirectory(const std::string& path) {
  // The directory the run's files were renamed in, as it holds it.
  const HeldDirectory& held = Held(path);
  int fd = held.readable ? held.fd : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LookupError(errno, path);
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  int err = errno;
  if (!held.readable) close(fd);
  // A file system that cannot sync a directory (EINVAL) keeps its entries
  // durable in its own way.
  if (result != 0 && err != EINVAL) return SyncError(err);
  return kDosOk;
}

namespace {

// Errors that refuse a file to this process for want of rights (a read-only
// mount among them), not for what the file is.
bool RefusedForRights(int err) { return err == EACCES || err == EPERM || err == EROFS; }

bool GiveTo(int fd, uid_t user, gid_t group) { return fchown(fd, user, group) == 0; }

// Gives the new lock file at `fd` the name `name` in `directory`, only
// where no file has it: true, or false with errno (EEXIST: one has).
bool PlaceUnnamed(int fd, int directory, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), directory, name, AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, as a process that may link any file it holds open.
  return errno == ENOENT && linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0;
}

// The same for a file made under the name `staging` beside it.
bool PlaceNamed(int directory, const char* staging, const char* name) {
  bool linked = false;
  int placed = renameat2(directory, staging, directory, name, RENAME_NOREPLACE);
  if (placed != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
    // A file system that cannot rename without replacing: a second name,
    // which a link makes only where there is none, and the first dropped.
    placed = linkat(directory, staging, directory, name, 0);
    linked = true;
  }
  const int place_errno = errno;
  if (placed != 0 || linked) unlinkat(directory, staging, 0);
  errno = place_errno;
  return placed == 0;
}

// MakeLockFile's file, made `unnamed` or under `staging`, and placed.
int MadeReady(int directory, const char* name, const char* staging,
              const struct stat& directory_stat, mode_t mode, bool unnamed) {
  const mode_t umask_before = umask(0);
  int fd = -1;
  if (unnamed) {
    do {
      fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
  } else {
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    do {
      fd = openat(directory, staging, kFlags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) {
      // Left by a process of this id that ended before it was done.
      unlinkat(directory, staging, 0);
      fd = openat(directory, staging, kFlags, mode);
    }
  }
  const int create_errno = errno;
  umask(umask_before);
  if (fd < 0) {
    errno = create_errno;
    return -1;
  }
  // In a directory of another user's, the lock file is its owner's and
  // group's (a root run in the BBS user's directory); where this process
  // may not give it away, its group's at least, where it may.
  struct stat st {};
  if (fstat(fd, &st) == 0 &&
      (st.st_uid != directory_stat.st_uid || st.st_gid != directory_stat.st_gid) &&
      !GiveTo(fd, directory_stat.st_uid, directory_stat.st_gid) &&
      st.st_gid != directory_stat.st_gid)
    GiveTo(fd, static_cast<uid_t>(-1), directory_stat.st_gid);
  // A default ACL of the directory, or the change of owner, may have taken
  // bits: they are given back.
  fchmod(fd, mode);
  if (unnamed ? PlaceUnnamed(fd, directory, name) : PlaceNamed(directory, staging, name))
    return fd;
  const int place_errno = errno;
  close(fd);
  // Not a refusal of the directory's: that file was made.
  errno = RefusedForRights(place_errno) ? EIO : place_errno;
  return -1;
}

// A new lock file `name` in `directory` (a descriptor, or AT_FDCWD with
// whole paths): its descriptor, or -1 with errno (EEXIST: another process
// made it first; EACCES, EPERM or EROFS: this process may not make files
// there). It is made whole, with its mode and owner, before it takes its
// name, so that a run of another user finds no lock file or one it may
// open, never one still being made: without a name where the file system
// can, so that nothing is left of it if the process ends meanwhile, else
// under `staging`, a name of this process's own.
int MakeLockFile(int directory, const char* name, const char* staging,
                 const struct stat& directory_stat) {
  // The directory's own bits decide who may open the file: its owner, and
  // the group and the others where the directory lets them write.
  const mode_t mode = 0600 | (directory_stat.st_mode & 0066);
  for (bool unnamed : {directory != AT_FDCWD, false}) {
    const int fd = MadeReady(directory, name, staging, directory_stat, mode, unnamed);
    // Refused for want of rights or found made, the same either way; where
    // a file without a name cannot be made or given its name, one with a
    // name of its own.
    if (fd >= 0 || !unnamed || errno == EEXIST || RefusedForRights(errno)) return fd;
  }
  return -1;
}

}  // namespace

DosError PosixHostFiles::TryLockFile(const std::string& path, const std::string& staging,
                                     LockTry* result) {
  result->outcome = LockTry::Outcome::kHeld;
  result->holder = 0;
  // Never through a link, and never waiting for a FIFO's other end: the
  // file may lie in a directory another user owns.
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const char* staging_name;
  DirectoryOf(staging, &staging_name);
  const char* name;
  const int directory = DirectoryOf(path, &name).fd;
  int fd = -1;
  // What is there is opened; what is not is made. Another run may make it
  // between the two, or a link may stand there: each is looked at again.
  for (int tries = 0; fd < 0; ++tries) {
    do {
      fd = openat(directory, name, kFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) break;
    int err = errno;
    struct stat directory_stat {};
    if (err == ENOENT && tries < 3 &&
        (directory == AT_FDCWD ? stat(ParentOf(path).c_str(), &directory_stat)
                               : fstat(directory, &directory_stat)) == 0) {
      fd = MakeLockFile(directory, name, staging_name, directory_stat);
      if (fd >= 0) break;
      err = errno;
      // Made by another run meanwhile, or the name it was made under
      // taken away (ENOENT): what is there is looked at again.
      if (err == EEXIST || err == ENOENT) continue;
      if (RefusedForRights(err)) {
        // This process may not make files here: it writes nothing here.
        result->outcome = LockTry::Outcome::kNotNeeded;
        return kDosOk;
      }
    } else if (RefusedForRights(err) && CheckCanWriteIn(ParentOf(path)) != kDosOk) {
      // A lock file it may not open, in a directory it may not write in.
      result->outcome = LockTry::Outcome::kNotNeeded;
      return kDosOk;
    }
    if (err == ENOENT) return LookupError(err, path);
    const DosError dos = DosErrorFromErrno(err, HostCall::kCreate);
    return err == ELOOP ? kDosAccessDenied : dos;  // a link
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    DosErrorFromErrno(EPERM, HostCall::kOther);  // for the reason told
    return kDosAccessDenied;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  int outcome;
  do {
    outcome = fcntl(fd, F_SETLK, &lock);
  } while (outcome != 0 && errno == EINTR);
  if (outcome != 0) {
    const int err = errno;
    if (err == EAGAIN || err == EACCES) {
      // Who holds it, as the kernel tells; none across a network file
      // system, whose locks are the server's.
      struct flock holder = lock;
      if (fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0)
        result->holder = holder.l_pid;
    }
    // This process holds no lock on the file, or the lock would have been
    // granted: closing the descriptor lets go of nothing.
    close(fd);
    if (err == EAGAIN || err == EACCES) return kDosOk;
    return DosErrorFromErrno(err, HostCall::kOther);
  }
  locked_files_.push_back(fd);
  result->outcome = LockTry::Outcome::kTaken;
  return kDosOk;
}

std::string PosixHostFiles::UniqueNamePart() { return std::to_string(getpid()); }

DosError PosixHostFiles::CheckCanWriteIn(const std::string& path) {
  // Tried as the run would write there, with its effective ids and
  // capabilities: a file with no name, made and dropped at once, which
  // leaves no entry behind.
  const HeldDirectory& held = Held(path);
  const char* at = held.fd == AT_FDCWD ? path.c_str() : ".";
  int fd;
  do {
    fd = openat(held.fd, at, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    close(fd);
    return kDosOk;
  }
  if (RefusedForRights(errno)) return DosErrorFromErrno(errno, HostCall::kCreate);
  if (errno == ENOENT || errno == ENOTDIR) return LookupError(errno, path);
  // A file system without such files (or without room for one): the rights
  // as the kernel weighs them for this process.
  if (faccessat(held.fd, at, W_OK | X_OK, AT_EACCESS) != 0) return LookupError(errno, path);
  return kDosOk;
}

DosError PosixHostFiles::Identify(const std::string& path, FileIdentity* identity) {
  // The directory as the run holds it, where it is one.
  const HeldDirectory& held = Held(path);
  struct stat st {};
  if ((held.fd == AT_FDCWD ? stat(path.c_str(), &st) : fstat(held.fd, &st)) != 0)
    return LookupError(errno, path);
  identity->volume = static_cast<std::uint64_t>(st.st_dev);
  identity->index = static_cast<std::uint64_t>(st.st_ino);
  return kDosOk;
}

}  // namespace morvelti::host
