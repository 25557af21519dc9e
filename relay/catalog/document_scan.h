// A quick reading of a catalog document that builds no JSON values: the
// checks of Catalog::parse (one JSON value, the revision, the instructions,
// the twelve answers, tools with string names) at memory speed, with the
// texts it needs decoded and the "tools" array left as raw JSON text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcp {

struct ScannedDocument {
  std::uint64_t revision = 0;
  std::string instructions;
  std::array<std::string, 12> answers;  // unavailable, lost, ..., outdated, as in Answers
  std::vector<std::string> names;
  std::string_view tools;  // the raw "tools" array, inside the scanned text
};

// Nothing when Catalog::parse would refuse the text. Objects with a repeated
// key count their last member, as the JSON parser does.
std::optional<ScannedDocument> scan_document(std::string_view text);

}  // namespace mcp
