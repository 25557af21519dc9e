// The local-channel address of this user: from HOME (or, when it is unset or
// empty, the user database entry of the real user id), made canonical.
#pragma once

#include <optional>

#include "local-channel/address.h"

namespace home {

// Nothing when no home folder is found, it cannot be resolved, or the socket
// path would be too long; the roles then act as when the desktop app is away.
std::optional<local_channel::address::Address> address();

}  // namespace home
