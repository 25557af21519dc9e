#include "codec/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace codec::strict_json {

namespace {

// Thrown from the parser's callback to stop at the first level too deep,
// before the rest of a huge nested text is built.
struct TooDeep {};

}  // namespace

Parsed parse(std::string_view text, Limits limits) {
  using json = nlohmann::json;
  std::vector<std::set<std::string>> keys;  // the keys seen in each open object
  bool repeated = false;
  auto check = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // `depth` is that of the container being opened, counted from 0.
        if (static_cast<std::size_t>(depth) + 1 > limits.depth) throw TooDeep{};
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!limits.repeated_keys && !keys.empty() &&
            !keys.back().insert(parsed.get_ref<const std::string&>()).second)
          repeated = true;
        break;
      default:
        break;
    }
    return true;
  };
  json value;
  try {
    value = json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  } catch (const TooDeep&) {
    return Fault::too_deep;
  }
  if (value.is_discarded()) return Fault::syntax;
  if (repeated) return Fault::repeated;
  return value;
}

}  // namespace codec::strict_json
