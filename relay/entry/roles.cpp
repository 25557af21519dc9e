/*
 * Tests argument 1 in a fixed order: absent, invalid UTF-8, the four fixed words, then the browser
 * origin; whatever matches none of them gets the usage line.
 */
#include "relay/entry/roles.h"

#include "codec/utf8.h"
#include "local-channel/body.h"

namespace entry {

Role role_of(std::optional<std::string_view> arg1) {
  if (!arg1) return Role::tool;
  if (!codec::utf8::valid(*arg1)) return Role::usage;
  if (*arg1 == "--resume") return Role::resume;
  if (*arg1 == "--probe") return Role::probe;
  if (*arg1 == "board") return Role::board;
  if (*arg1 == "hook") return Role::hook;
  if (local_channel::frame::valid_origin(*arg1)) return Role::browser;
  return Role::usage;
}

}  // namespace entry
