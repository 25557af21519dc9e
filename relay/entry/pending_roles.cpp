// Stand-ins for role functions whose owners have not landed them yet, so that
// the program links. Each answers that the role is missing, never as if it
// worked. A stand-in goes away as soon as its role's own file exists.
#include <unistd.h>

#include <string_view>

#include "relay/entry/pending_roles.h"

#if !__has_include("relay/board/execute.cpp") || !__has_include("relay/hook/hook.cpp")
namespace {
int missing_role() {
  constexpr std::string_view message = "quorvandel-relay: this role is not available in this build\n";
  ssize_t ignored = ::write(2, message.data(), message.size());
  (void)ignored;
  return 1;
}
}  // namespace
#endif

#if !__has_include("relay/board/execute.cpp")
int board::run(asio::io_context&, std::vector<std::string>) { return missing_role(); }
#endif

#if !__has_include("relay/hook/hook.cpp")
int hook::run(asio::io_context&, std::optional<std::string>, std::chrono::steady_clock::time_point,
              std::optional<local_channel::wsl::WslProof>) {
  return missing_role();
}
#endif
