// Inside the request decoder: one JSON value parsed straight into nlohmann's
// value tree, refusing repeated keys and deep nesting as soon as they are met.
// The same checks as codec::strict_json, without its per-event callback and
// key sets: a request frame is small and there are many of them.
#pragma once

#include <cstddef>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "codec/strict_json.h"

namespace adapter::strict {

// `depth`: containers may nest this many levels.
std::variant<nlohmann::json, codec::strict_json::Fault> parseValue(std::string_view text, std::size_t depth);

}  // namespace adapter::strict
