/*
 * Keeps host roots under upper-case letters; Assign and RootOf both fold, so 'c' and 'C' share an
 * entry.
 */
#include "host/posix_win32/drive_table.h"

#include <cstdlib>

namespace morvelti::host {

void DriveTable::Assign(char letter, std::string root) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  roots_[letter] = std::move(root);
}

std::optional<std::string> DriveTable::RootOf(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  auto it = roots_.find(letter);
  if (it == roots_.end()) return std::nullopt;
  return it->second;
}

DriveTable DriveTable::FromEnvironment() {
  DriveTable table;
  std::string name = "MORVELTI_DRIVE_?";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    name.back() = letter;
    // An unset or empty variable adds no entry, so RootOf gives nullopt.
    if (const char* root = std::getenv(name.c_str()); root && *root)
      table.Assign(letter, root);
  }
  return table;
}

DriveTable DriveTable::Native() {
  DriveTable table;
  // roots_ stays empty, so RootOf alone cannot tell this table from one without drives.
  table.native_ = true;
  return table;
}

}  // namespace morvelti::host
