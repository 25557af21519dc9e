// Replacing this process image with a newer program file, same process id and
// standard descriptors.
#pragma once

#include <string>

#include "relay/runtime/std_flags.h"

namespace restart {

// execve(path, {path, "--resume"}) with this environment plus
// QUORVANDEL_RELAY_HANDOVER=`handover` (the WSL proof variables are kept: it
// is the same trusted program). Before the exec every descriptor above 2 is
// made close-on-exec, `flags` are put back on 0 to 2 and the signal mask is
// emptied. Returns only on failure, with the errno (EPERM for an untrusted file).
int replace(const std::string& path, const std::string& handover, const runtime::StdFlags& flags);

}  // namespace restart
