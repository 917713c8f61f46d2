#pragma once

// The one table from a DOS error to the report code of a failure report.
// Which code an error gives can depend on the operation that met it.
#include <cstdint>
#include <span>

#include "host/dos_error.h"
#include "stop/report_codes.h"

namespace morvelti {

enum class FileOperation {
  kOpenForReading,  // the configuration file
  kReading,         // reading and closing the configuration file
  kOpenForWriting,  // a header file
  kWriting,         // writing, finishing and putting header files in place
  kClosing,         // closing what is open, and putting files in place, in an ending
};
inline constexpr int kFileOperations = 5;

// One row of the table: a DOS error and its report code for each operation,
// in the order of FileOperation.
// Small: the DOS program keeps the table in its one segment.
struct DosErrorRow {
  host::DosError dos_error;
  ErrorCode codes[kFileOperations];
};

// The report code for `dos_error` met by `operation`. An error without a
// row of its own gives the operation's fallback, the table's last row.
ErrorCode ReportCodeFor(FileOperation operation, host::DosError dos_error);

// The table itself, its fallback row last (dos_error 0), for the tests.
std::span<const DosErrorRow> DosErrorTable();

}  // namespace morvelti
