#include "std-descriptors/std_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace std_descriptors {

void open_closed_on_null() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since those below it are open; not
    // close-on-exec: a standard descriptor is meant for children too.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace std_descriptors
