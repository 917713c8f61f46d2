#include "host/posix_win32/host_files.h"

namespace morvelti::host {

DosError ListDirectory(HostFiles& host, const std::string& path, bool write_bits,
                       std::vector<HostEntry>* entries) {
  entries->clear();
  const DosError error = host.Visit(path, write_bits, [entries](const HostEntry& entry) {
    entries->push_back(entry);
  });
  // A reading that broke off midway gives nothing rather than a part.
  if (error) entries->clear();
  return error;
}

}  // namespace morvelti::host
