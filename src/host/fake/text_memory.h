#pragma once

#include <string>

#include "host/text_memory.h"

namespace morvelti::host {

// A host text memory for tests: a string of at most `capacity` bytes, which
// counts the most it ever held.
class FakeTextMemory final : public TextMemory {
 public:
  explicit FakeTextMemory(std::size_t capacity) : capacity_(capacity) {}

  std::size_t Size() const override { return bytes_.size(); }
  std::size_t Capacity() const override { return capacity_; }
  bool Append(const char* bytes, std::size_t size) override {
    if (size > capacity_ - bytes_.size()) return false;
    bytes_.append(bytes, size);
    if (bytes_.size() > most_) most_ = bytes_.size();
    return true;
  }
  void Truncate(std::size_t size) override { bytes_.resize(size); }
  void Get(std::size_t offset, char* bytes, std::size_t size) const override {
    bytes_.copy(bytes, size, offset);
  }

  const std::string& bytes() const { return bytes_; }
  std::size_t most() const { return most_; }

 private:
  std::size_t capacity_;
  std::string bytes_;
  std::size_t most_ = 0;
};

}  // namespace morvelti::host
