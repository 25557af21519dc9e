// Where the desktop app's channel socket lies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace local_channel::address {

// The socket path: <home>/Library/Application Support/dev.quorvandel.desktop/channel/s,
// at most 103 bytes (what fits, with its zero byte, in a macOS sun_path).
class Address {
 public:
  static constexpr std::size_t limit = 103;

  struct TooLong {
    std::size_t length;
    std::size_t limit;
  };
  static std::variant<Address, TooLong> for_home(std::string_view home);

  const std::string& path() const { return path_; }
  bool operator==(const Address&) const = default;

 private:
  explicit Address(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace local_channel::address
