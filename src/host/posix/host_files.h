/*
 * Declares the HostFiles implementation for POSIX, whose calls return an int and hand any other
 * result back through a pointer parameter. OpenRead and CreateNew turn a path into the FileHandle
 * that Read, Write, SetMode and Close take.
 */
#pragma once

#include "host/host_files.h"

namespace morvelti::host {

// HostFiles on the POSIX file system.
class PosixHostFiles final : public HostFiles {
 public:
  // The class has no data members, so the handle stored here is the caller's only link to the open
  // file.
  int OpenRead(const std::string& path, FileHandle* handle) override;
  int Read(FileHandle handle, char* buffer, std::size_t size,
           std::size_t* got) override;
  int Write(FileHandle handle, const char* data, std::size_t size,
            std::size_t* written) override;
  int Close(FileHandle handle) override;
  int Stat(const std::string& path, HostStat* stat) override;
  int ListDirectory(const std::string& path,
                    std::vector<HostEntry>* entries) override;
  int CreateNew(const std::string& path, unsigned mode,
                FileHandle* handle) override;
  int SetMode(FileHandle handle, unsigned mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int CheckCanWriteIn(const std::string& path) override;
};

}  // namespace morvelti::host
