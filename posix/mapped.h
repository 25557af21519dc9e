// Anonymous memory of a fixed size with one owner. The system commits its
// pages only as they are first written, so a large buffer costs what has
// been put in it so far, and all of it goes back to the system at once when
// the owner goes.
//
//   posix::Mapped body(size);
//   if (!body) return out_of_memory;
//   ::read(fd, body.data(), body.size());
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <utility>

namespace posix {

class Mapped {
 public:
  Mapped() = default;
  // Nothing held when the system refuses the mapping.
  explicit Mapped(std::size_t size) {
    if (size == 0) return;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return;
    data_ = static_cast<char*>(at);
    size_ = size;
  }
  Mapped(Mapped&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Mapped& operator=(Mapped&& other) noexcept {
    if (this != &other) {
      reset();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped() { reset(); }

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void reset() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace posix
