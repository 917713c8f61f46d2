// The floor the program is measured against: the least work that leaves a
// run's result on the disk durably. Each area directory is listed once and
// its FLT*.BBS files counted as they are read; each distinct header file
// name (at most 100 an area, as the names repeat above 100) is written once
// under a temporary name; the batch of an area is synced (write-back
// started for all, then one data sync each), renamed into place, and the
// directory synced. The files are those a run writes, byte for byte.
// Usage: morvelti_floor HEADER_BYTES_FILE BOARD_DIRECTORY AREA_COUNT
// (BOARD_DIRECTORY holds AREA1 ... AREA6; at most six are written.)

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsFileArea(const char* name) {
  // "FLT" + at most five more of the base name, then ".BBS", any case.
  const std::size_t length = std::strlen(name);
  if (length < 7 || length > 12) return false;
  if (strncasecmp(name, "FLT", 3) != 0 || strcasecmp(name + length - 4, ".BBS") != 0)
    return false;
  return std::memchr(name, '.', length - 4) == nullptr;
}

long CountFileAreas(const std::string& dir) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return -1;
  long count = 0;
  while (dirent* entry = readdir(listing))
    if (entry->d_type == DT_REG && IsFileArea(entry->d_name)) ++count;
  closedir(listing);
  return count;
}

// The number in the name of file area `index` of pass `pass`, for the
// first 100 indexes (the later ones repeat names 11 to 99).
int NameNumber(int pass, int index) { return index == 100 ? pass * 100 : (pass - 1) * 100 + index; }

bool WriteArea(const std::string& dir, int pass, const std::string& bytes) {
  const long count = CountFileAreas(dir);
  if (count < 0) return false;
  const int distinct = count < 100 ? static_cast<int>(count) : 100;
  std::vector<int> fds;
  std::vector<std::string> temps, targets;
  for (int index = 1; index <= distinct; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "FL%05d.ASC", NameNumber(pass, index));
    temps.push_back(dir + "/." + name + ".floor");
    targets.push_back(dir + "/" + name);
    int fd = open(temps.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      return false;
    fds.push_back(fd);
  }
  for (int fd : fds) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  for (int fd : fds)
    if (fdatasync(fd) != 0 || close(fd) != 0) return false;
  for (std::size_t i = 0; i < temps.size(); ++i)
    if (rename(temps[i].c_str(), targets[i].c_str()) != 0) return false;
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0 || fsync(dir_fd) != 0) return false;
  close(dir_fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s HEADER_BYTES_FILE BOARD_DIRECTORY AREA_COUNT\n", argv[0]);
    return 2;
  }
  std::string bytes;
  if (FILE* file = std::fopen(argv[1], "rb")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      bytes.append(buffer, got);
    std::fclose(file);
  } else {
    std::perror(argv[1]);
    return 1;
  }
  const int areas = std::atoi(argv[3]);
  for (int pass = 1; pass <= areas && pass <= 6; ++pass) {
    if (!WriteArea(std::string(argv[2]) + "/AREA" + std::to_string(pass), pass, bytes)) {
      std::perror("floor");
      return 1;
    }
  }
  return 0;
}
