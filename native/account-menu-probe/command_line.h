// The probe's command line: `read`, `status W...` (1 to 5 permission words, repeats
// allowed), `request W`, `settings W`. Anything else is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "native/account-menu-probe/native_permission.h"

namespace probe {

struct Command {
  enum class Kind { read, status, request, settings } kind;
  std::vector<NativePermission> permissions;
};

// The arguments after the program name; nothing when the command is refused.
std::optional<Command> parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace probe
