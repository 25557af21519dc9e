#include "local-channel/address.h"

#include <filesystem>

namespace local_channel::address {

std::variant<Address, Address::TooLong> Address::for_home(std::string_view home) {
  // path::operator/ puts exactly one separator between the parts, so a home
  // with a trailing "/" gives the same address.
  const auto joined = (std::filesystem::path(home) / "Library/Application Support/dev.quorvandel.desktop" / "channel/s")
                          .string();
  if (joined.size() > limit) return TooLong{joined.size(), limit};
  return Address(joined);
}

}  // namespace local_channel::address
