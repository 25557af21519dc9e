// Where the desktop app's channel socket lies, who listens on it, and a wait
// for standard input that a wake-up socket can interrupt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <sys/types.h>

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

namespace local_channel::platform::unix {

// The effective user id of the process at the other end of a connected
// Unix-domain stream socket.
std::variant<uid_t, std::error_code> listener_user(int socket_fd);

enum class Readable { stop, ready, failed };

// Blocks the calling thread until `input` or `wake` has an event. A wake-up
// wins over waiting input; hang-up and errors on `input` count as ready; an
// invalid `input` is failed. Never call it on the runtime thread.
Readable readable(int input, int wake);

}  // namespace local_channel::platform::unix
