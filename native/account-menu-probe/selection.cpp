#include "native/account-menu-probe/selection.h"

#include <nlohmann/json.hpp>

namespace probe {

std::optional<std::string> jsonString(const std::string& text) {
  try {
    return nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> json(const Selection& selection) {
  auto tag = jsonString(selection.state);
  if (!tag) return std::nullopt;
  std::string out = "{\"_tag\":" + *tag;
  for (const auto& [key, value] : {std::pair{"email", &selection.email}, std::pair{"workspace", &selection.workspace}}) {
    if (!*value) continue;
    auto text = jsonString(**value);
    if (!text) return std::nullopt;
    out += std::string(",\"") + key + "\":" + *text;
  }
  return out + "}";
}

}  // namespace probe
