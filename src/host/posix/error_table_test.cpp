#include "host/posix/error_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/dos_error.h"

namespace morvelti::host {
namespace {

TEST(ErrnoTable, HostErrorsBecomeDosErrors) {
  struct Case {
    int err;
    HostCall call;
    DosError dos;
  } cases[] = {
      {ENOENT, HostCall::kLookup, kDosFileNotFound},
      {ENOENT, HostCall::kLookupOnTheWay, kDosPathNotFound},
      {ENOTDIR, HostCall::kLookup, kDosPathNotFound},
      {EMFILE, HostCall::kCreate, kDosNoHandles},
      {ENFILE, HostCall::kLookup, kDosNoHandles},
      {EACCES, HostCall::kLookup, kDosAccessDenied},
      {EPERM, HostCall::kCreate, kDosAccessDenied},
      {EISDIR, HostCall::kLookup, kDosAccessDenied},
      {EROFS, HostCall::kCreate, kDosWriteProtected},
      {EIO, HostCall::kWrite, kDosGeneralFailure},
      {EIO, HostCall::kLookup, kDosGeneralFailure},
      {ETXTBSY, HostCall::kLookup, kDosSharingViolation},
      {EAGAIN, HostCall::kLookup, kDosLockViolation},
      {ENOSPC, HostCall::kWrite, kShortWrite},
      {EDQUOT, HostCall::kWrite, kShortWrite},
      {EFBIG, HostCall::kWrite, kShortWrite},
      {ENOSPC, HostCall::kCreate, kDosCannotMake},
      {EDQUOT, HostCall::kCreate, kDosCannotMake},
      {ENOSPC, HostCall::kOther, kDosHandleDiskFull},
      {ENAMETOOLONG, HostCall::kCreate, kDosNameTooLong},
      {ENXIO, HostCall::kLookup, kDosBadUnit},
      {ENOMEDIUM, HostCall::kLookup, kDosNotReady},
      {EMEDIUMTYPE, HostCall::kLookup, kDosUnknownMedia},
      {ENOMEM, HostCall::kLookup, kDosNotEnoughMemory},
      {EPROTO, HostCall::kLookup, kDosGeneralFailure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosErrorFromErrno(c.err, c.call), c.dos) << "errno " << c.err;
}

}  // namespace
}  // namespace morvelti::host
