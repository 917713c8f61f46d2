#pragma once

// The floor to compare with: the plainest loop that does a run's file work,
// create, write and rename into place, with nothing else around it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Writes `count` header files of `bytes` into `dir`, with the names a pass
// gives them (the two digits cycle above 100). Returns false on a failure.
inline bool PlainLoop(const std::string& dir, int pass, int count, const std::string& bytes) {
  for (int i = 1; i <= count; ++i) {
    int number = i <= 100 ? (pass - 1) * 100 + i : (pass - 1) * 100 + 10 + (i - 10) % 90;
    char name[32];
    std::snprintf(name, sizeof name, "/FL%05d.ASC", number);
    std::string target = dir + name, temp = dir + "/.new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0 || rename(temp.c_str(), target.c_str()) != 0)
      return false;
  }
  return true;
}
