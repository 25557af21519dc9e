// A fast check of a catalog document without building it: the same checks
// as Catalog::parse (one JSON value, the revision, the instructions, the
// twelve answers, tools with string names), about ten times quicker, for the
// "--probe" role that only needs the revision.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mcp {

// The revision when Catalog::parse would accept `text`, else nothing.
// Objects with a repeated key count their last member, as the parser does.
std::optional<std::uint64_t> checked_revision(std::string_view text);

}  // namespace mcp
