// Strict JSON parsing: one value, nothing after it, no repeated keys, bounded
// depth. The value is built straight into nlohmann's tree and the parse stops
// at the first fault, so megabytes of nesting cost nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace codec::strict_json {

enum class Fault {
  syntax,      // not JSON, invalid UTF-8 in a string, content after the value
               // (also after a NUL byte), or a leading byte-order mark
  repeated,    // an object holds the same key twice
  too_deep,    // nesting deeper than the limit
};

struct Limits {
  std::size_t depth = 128;   // an array or object at this depth + 1 is too deep
  bool repeated_keys = false;  // true: a repeated key is allowed (the last wins)
};

using Parsed = std::variant<nlohmann::json, Fault>;

Parsed parse(std::string_view text, Limits limits = {});

// Like parse with repeated keys allowed (the last wins), adding to `repeated`
// the keys that the top-level object gives more than once.
Parsed parse_noting_repeats(std::string_view text, std::size_t depth, std::set<std::string>& repeated);

// The same rules without building the value: nothing when `text` is strict
// JSON, else the fault. Costs only the keys of the objects open at a time.
std::optional<Fault> check(std::string_view text, Limits limits = {});

// Convenience for callers that only need the value.
inline const nlohmann::json* value(const Parsed& parsed) { return std::get_if<nlohmann::json>(&parsed); }

}  // namespace codec::strict_json
