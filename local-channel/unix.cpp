/*
 * Wraps two kernel queries on descriptors that it never closes: the peer's recorded credentials,
 * and an untimed poll that a second descriptor can end.
 */
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include "local-channel/unix.h"

namespace local_channel::platform::unix {

std::variant<uid_t, std::error_code> listener_user(int socket_fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::error_code(errno, std::system_category());
  return credentials.uid;
}

Readable readable(int input, int wake) {
  pollfd fds[2] = {{input, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) >= 0) break;
    if (errno != EINTR) return Readable::failed;
  }
  // Any event on `wake` means stop, so closing its other end works as well as writing to it.
  if (fds[1].revents != 0) return Readable::stop;
  if ((fds[0].revents & POLLNVAL) || !(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) return Readable::failed;
  return Readable::ready;
}

}  // namespace local_channel::platform::unix
