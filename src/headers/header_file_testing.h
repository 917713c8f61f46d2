#pragma once

// What the header file tests share: a small header and a writer that turns
// a stop into its code and line label.
#include <optional>
#include <string>
#include <utility>

#include "headers/header_file.h"
#include "stop/stop.h"

namespace morvelti::header_file_testing {

inline constexpr HeaderFileLabels kPassOne{1000, 1200};

inline HeaderTemplate Header() {
  HeaderTemplate header;
  header.file_bytes = "line one\r\n\r\nline three\r\n";
  return header;
}

// Writes a header file and puts it in place; returns the stop's code and
// line label, or {ErrorCode{}, 0}.
inline std::pair<ErrorCode, int> Write(RunControl& run, const std::string& path) {
  std::optional<Stop> stop = StopOf([&] {
    WriteHeaderFile(run, path, Header(), kPassOne);
    InstallHeaderFiles(run);
  });
  if (!stop) return {ErrorCode{}, 0};
  run.InstallFinishedFiles();
  run.CloseOpenFiles();
  return {stop->code, run.line_label()};
}

}  // namespace morvelti::header_file_testing
