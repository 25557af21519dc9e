// A byte buffer that is overwritten with zeros before its memory is freed, for
// bytes that may hold a secret (the hello that carries the WSL token).
#pragma once

#include <string.h>

#include <string>
#include <string_view>
#include <utility>

namespace local_channel {

class Wiped {
 public:
  Wiped() = default;
  explicit Wiped(std::string bytes) : bytes_(std::move(bytes)) {}
  Wiped(Wiped&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }
  Wiped& operator=(Wiped&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.wipe();
    }
    return *this;
  }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { wipe(); }

  // Reserve the final size before appending a secret: a reallocation would
  // leave an unwiped copy behind.
  std::string& bytes() { return bytes_; }
  std::string_view view() const { return bytes_; }

  void wipe() {
    ::explicit_bzero(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }

 private:
  std::string bytes_;
};

}  // namespace local_channel
