#include "native/account-menu-probe/command_line.h"

namespace probe {

namespace {
constexpr std::size_t kMostPermissions = 5;
}

std::optional<Command> parseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "read") return Command{Command::Kind::read, {}};
  if (arguments.empty()) return std::nullopt;
  std::vector<NativePermission> sources;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (auto permission = parsePermission(arguments[i])) sources.push_back(*permission);
  }
  if (sources.size() + 1 != arguments.size() || sources.empty() || sources.size() > kMostPermissions)
    return std::nullopt;
  const std::string& first = arguments[0];
  if (first == "status") return Command{Command::Kind::status, sources};
  if (sources.size() != 1) return std::nullopt;
  if (first == "request") return Command{Command::Kind::request, sources};
  if (first == "settings") return Command{Command::Kind::settings, sources};
  return std::nullopt;
}

}  // namespace probe
