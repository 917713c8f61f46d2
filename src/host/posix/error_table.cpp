#include "host/posix/error_table.h"

#include <cerrno>

#include "host/dos_error.h"

namespace morvelti::host {

namespace {
int g_last_errno = 0;
}

int LastHostErrno() { return g_last_errno; }

DosError DosErrorFromErrno(int err, HostCall call) {
  if (err != 0) g_last_errno = err;
  switch (err) {
    case 0: return kDosOk;
    case ENOENT:
      return call == HostCall::kLookupOnTheWay ? kDosPathNotFound
                                               : kDosFileNotFound;
    case ENOTDIR:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosNoHandles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return kDosAccessDenied;
    case EROFS: return kDosWriteProtected;
    case ENXIO:
    case ENODEV: return kDosBadUnit;
#ifdef ENOMEDIUM
    case ENOMEDIUM: return kDosNotReady;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: return kDosUnknownMedia;
#endif
    case ETXTBSY:
    case EBUSY: return kDosSharingViolation;
    case EAGAIN: return kDosLockViolation;
    case ENOMEM: return kDosNotEnoughMemory;
    case ENAMETOOLONG: return kDosNameTooLong;
    case EILSEQ:
    case EINVAL: return kDosInvalidName;
    case ENOSPC:
    case EDQUOT:
      if (call == HostCall::kWrite) return kShortWrite;
      if (call == HostCall::kCreate) return kDosCannotMake;
      return kDosHandleDiskFull;
    case EFBIG:
      return call == HostCall::kWrite ? kShortWrite : kDosHandleDiskFull;
    case EIO:
    default: return kDosGeneralFailure;
  }
}

}  // namespace morvelti::host
