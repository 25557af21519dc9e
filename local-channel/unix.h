// The platform operations of the channel: who listens on its socket, and a
// wait for standard input that a wake-up socket can interrupt.
#pragma once

#include <system_error>
#include <variant>

#include <sys/types.h>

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
