#include "relay/catalog/catalog.h"

#include <algorithm>
#include <cstddef>

namespace mcp {
namespace embedded {
extern const unsigned char catalog[];
extern const std::size_t catalog_size;
}  // namespace embedded

namespace {

using nlohmann::json;

// Sets `out` to the string under `key`; false when it is missing or not a string.
bool take_text(const json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool take_answers(const json& doc, Answers& answers) {
  auto it = doc.find("answers");
  if (it == doc.end() || !it->is_object()) return false;
  const json& a = *it;
  return take_text(a, "unavailable", answers.unavailable) && take_text(a, "lost", answers.lost) &&
         take_text(a, "lostRead", answers.lost_read) && take_text(a, "lostSave", answers.lost_save) &&
         take_text(a, "lostForget", answers.lost_forget) && take_text(a, "repeat", answers.repeat) &&
         take_text(a, "invalid", answers.invalid) && take_text(a, "storage", answers.storage) &&
         take_text(a, "refused", answers.refused) && take_text(a, "foreground", answers.foreground) &&
         take_text(a, "mismatch", answers.mismatch) && take_text(a, "outdated", answers.outdated);
}

bool older_than_titles(std::optional<std::string_view> version) {
  return version && (*version == "2024-11-05" || *version == "2025-03-26");
}

}  // namespace

std::optional<Catalog> Catalog::parse(std::string_view text) {
  json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;

  Catalog catalog;
  // An integer without fraction or exponent, 1 to 2^64-1: nlohmann reads
  // anything else (10.0, 1e1, -1, 2^64) as another number type.
  auto revision = doc.find("revision");
  if (revision == doc.end() || !revision->is_number_unsigned()) return std::nullopt;
  catalog.revision = revision->get<std::uint64_t>();
  if (catalog.revision == 0) return std::nullopt;

  if (!take_text(doc, "instructions", catalog.instructions)) return std::nullopt;
  if (!take_answers(doc, catalog.answers)) return std::nullopt;

  auto tools = doc.find("tools");
  if (tools == doc.end() || !tools->is_array()) return std::nullopt;
  catalog.tools.reserve(tools->size());
  catalog.names.reserve(tools->size());
  for (auto& tool : *tools) {
    if (!tool.is_object()) return std::nullopt;
    std::string name;
    if (!take_text(tool, "name", name)) return std::nullopt;
    catalog.names.push_back(std::move(name));
    catalog.tools.push_back(std::move(tool));
  }
  return catalog;
}

std::string_view Catalog::builtin() {
  return {reinterpret_cast<const char*>(embedded::catalog), embedded::catalog_size};
}

bool Catalog::names_tool(std::string_view name) const {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<nlohmann::json> Catalog::listed(std::optional<std::string_view> version) const {
  std::vector<nlohmann::json> out = tools;
  for (auto& tool : out) project_tool(tool, version);
  return out;
}

void project_tool(nlohmann::json& tool, std::optional<std::string_view> version) {
  if (!older_than_titles(version) || !tool.is_object()) return;
  tool.erase("title");
  tool.erase("outputSchema");
  if (*version == "2024-11-05") tool.erase("annotations");
}

nlohmann::json server_info(std::optional<std::string_view> version) {
  nlohmann::json info = {{"name", "quorvandel"}, {"version", "0.0.0"}};
  if (!older_than_titles(version)) info["title"] = "Quorvandel";
  return info;
}

}  // namespace mcp
