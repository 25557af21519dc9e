// `board codex`: a private Codex app-server on a Unix socket in a fresh 0700
// folder, and the Codex terminal interface against it, supervised to the end.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>

#include "relay/runtime/child.h"

namespace board::codex_terminal {

// The run's exit status, or the message for the user.
using Outcome = std::variant<int, std::string>;

// Holds the session folder and Codex's daemon folder. Never TMPDIR: the path
// goes inside a quoted override and must hold no quote or backslash.
inline constexpr const char* temp_root = "/tmp";

// The whole session; the folder, socket and both children are gone when it
// returns. `root` is temp_root but in tests.
asio::awaitable<Outcome> launch_codex_terminal(std::optional<std::string> prompt, std::string root = temp_root);

// Exit status of a process from its raw wait status: the exit code, 1 when
// stopped, 128 + n when signal n ended it.
int exit(int wait_status);
int exit(const runtime::ExitStatus& status);

// The file in Codex's daemon folder that stands behind the socket path, so
// that exactly that file can be removed at the end.
struct PhysicalSocket {
  std::string path;  // resolved
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;

  // Only a socket owned by this user, directly inside "<root>/codex-daemon-<uid>".
  static std::optional<PhysicalSocket> capture(const std::string& socket_path, const std::string& root = temp_root);
  // Removes the file when it is still the same socket; errors are ignored.
  void remove() const;
};

}  // namespace board::codex_terminal
