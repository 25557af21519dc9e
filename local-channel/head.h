// The cheap first look at a frame body that routes it without decoding it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "local-channel/body.h"

namespace local_channel::frame {

// A body's kind and id, read without decoding the rest (every other value is
// only checked to be well-formed JSON). Nothing when the body does not fit its
// kind: a request needs an id and "body"; a reply an id and exactly one of
// "body" and "error" (a known reply error word); a notice "body".
struct Head {
  Kind kind;
  std::optional<std::uint64_t> id;

  static std::optional<Head> parse(std::string_view bytes);
};

}  // namespace local_channel::frame
