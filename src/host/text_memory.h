#pragma once

#include <cstddef>

namespace morvelti::host {

// Memory of a host's own for the run's long texts (the configuration's
// values, the header file's bytes), where the memory the program keeps its
// other objects in is too small for them: the DOS program's one segment.
// Texts are laid down one after another and kept until the run ends; the
// bytes are reached by copies, since they may lie where no pointer of the
// program reaches. Hosts whose memory is flat keep their texts themselves
// and have none.
class TextMemory {
 public:
  /// Bytes held, from offset 0 on.
  virtual std::size_t Size() const = 0;
  /// Bytes it can hold in all.
  virtual std::size_t Capacity() const = 0;
  /// Appends `size` bytes after the ones held; false, with nothing
  /// appended, when they do not fit.
  virtual bool Append(const char* bytes, std::size_t size) = 0;
  /// Gives back the last bytes held, so that `size` bytes are left.
  virtual void Truncate(std::size_t size) = 0;
  /// Copies `size` held bytes from `offset` into `bytes`.
  virtual void Get(std::size_t offset, char* bytes, std::size_t size) const = 0;

 protected:
  ~TextMemory() = default;
};

}  // namespace morvelti::host
