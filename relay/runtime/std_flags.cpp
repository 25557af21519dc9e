#include "relay/runtime/std_flags.h"

#include <fcntl.h>

namespace runtime {

StdFlags StdFlags::save() {
  StdFlags saved;
  for (int fd = 0; fd < 3; ++fd) saved.flags_[fd] = ::fcntl(fd, F_GETFL);
  return saved;
}

void StdFlags::restore() const {
  for (int fd = 0; fd < 3; ++fd)
    if (flags_[fd] >= 0) ::fcntl(fd, F_SETFL, flags_[fd]);
}

}  // namespace runtime
