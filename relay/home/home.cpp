/*
 * Finds the home folder, resolves it with realpath and builds the channel address from the result,
 * giving nothing as soon as one step fails.
 */
#include "relay/home/home.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace home {

namespace {

std::optional<std::string> folder() {
  if (const char* value = std::getenv("HOME"); value && *value) return std::string(value);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is a return of 0 with `found` null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<local_channel::address::Address> address() {
  auto home = folder();
  if (!home) return std::nullopt;
  // With a null buffer realpath allocates the result, which free() must release.
  std::unique_ptr<char, decltype(&::free)> canonical(::realpath(home->c_str(), nullptr), &::free);
  if (!canonical) return std::nullopt;
  auto made = local_channel::address::Address::for_home(canonical.get());
  if (auto* a = std::get_if<local_channel::address::Address>(&made)) return *a;
  return std::nullopt;
}

}  // namespace home
