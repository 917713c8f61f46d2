#pragma once

// Part of the DOS view for hosts that emulate DOS: the drive letters that
// stand for host directories.

#include <map>
#include <optional>
#include <string>

namespace morvelti::host {

// Which host directory stands for each DOS drive letter. A drive missing
// from the table does not exist.
class DriveTable {
 public:
  void Assign(char letter, std::string root);
  std::optional<std::string> RootOf(char letter) const;
  /// Every drive letter (upper case) with its host directory.
  const std::map<char, std::string>& roots() const { return roots_; }

  // MORVELTI_DRIVE_A ... MORVELTI_DRIVE_Z from the process environment.
  static DriveTable FromEnvironment();
  // A host whose paths have drive letters of their own (Windows): a drive
  // letter is handed to the host as it stands.
  static DriveTable Native();
  bool native() const { return native_; }

 private:
  std::map<char, std::string> roots_;
  bool native_ = false;
};

}  // namespace morvelti::host
