// Blocking write of all bytes to a descriptor, for the few places that write
// outside the runtime (the entry's own lines, output to a regular file).
#pragma once

#include <string_view>

namespace runtime {

// False when the descriptor refuses or stops taking bytes.
bool write_all(int fd, std::string_view bytes);

}  // namespace runtime
