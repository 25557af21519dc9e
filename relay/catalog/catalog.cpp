/*
 * Builds a Catalog from document text and shapes its tools for a protocol version. Parsing keeps
 * the tool list as text; it becomes JSON on first use and is then cached, and listings are
 * projected copies of that cache.
 */
#include "relay/catalog/catalog.h"

#include "relay/catalog/document_scan.h"

#include <algorithm>
#include <cstddef>

namespace mcp {
namespace embedded {
extern const unsigned char catalog[];
extern const std::size_t catalog_size;
}  // namespace embedded

namespace {

}  // namespace

std::optional<Catalog> Catalog::parse(std::string_view text) {
  auto doc = scan_document(text);
  if (!doc) return std::nullopt;
  Catalog catalog;
  catalog.revision = doc->revision;
  catalog.instructions = std::move(doc->instructions);
  Answers& a = catalog.answers;
  // Order is the contract: answer i of the scanned document lands in slot i, so both must change
  // together, and the document may give at most these twelve.
  std::string* slots[] = {&a.unavailable, &a.lost,    &a.lost_read, &a.lost_save,  &a.lost_forget, &a.repeat,
                          &a.invalid,     &a.storage, &a.refused,   &a.foreground, &a.mismatch,    &a.outdated};
  for (std::size_t i = 0; i < doc->answers.size(); ++i) *slots[i] = std::move(doc->answers[i]);
  catalog.names = std::move(doc->names);
  catalog.tools_text_ = doc->tools;
  return catalog;
}

const std::vector<nlohmann::json>& Catalog::tools() const {
  if (!tools_) {
    // parse checked this text already: one JSON array of objects.
    auto array = nlohmann::json::parse(tools_text_, nullptr, /*allow_exceptions=*/false);
    // Filled before the array test, so text that is no array is cached as an empty list and not
    // parsed again.
    tools_.emplace();
    if (array.is_array())
      for (auto& tool : array) tools_->push_back(std::move(tool));
  }
  return *tools_;
}

std::string_view Catalog::builtin() {
  return {reinterpret_cast<const char*>(embedded::catalog), embedded::catalog_size};
}

bool Catalog::names_tool(std::string_view name) const {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<nlohmann::json> Catalog::listed(std::optional<std::string_view> version) const {
  // A copy, since the projection erases keys and the cached tools must stay whole for other
  // versions.
  std::vector<nlohmann::json> out = tools();
  for (auto& tool : out) project_tool(tool, version);
  return out;
}

void project_tool(nlohmann::json& tool, std::optional<std::string_view> version) {
  // A missing version is not legacy and returns here, so the dereference below has a value.
  if (!legacy(version) || !tool.is_object()) return;
  tool.erase("title");
  tool.erase("outputSchema");
  // Of the two legacy versions, 2025-03-26 keeps its annotations.
  if (*version == "2024-11-05") tool.erase("annotations");
}

bool legacy(std::optional<std::string_view> version) {
  return version && (*version == "2024-11-05" || *version == "2025-03-26");
}

nlohmann::json server_info(std::optional<std::string_view> version) {
  nlohmann::json info = {{"name", "quorvandel"}, {"version", program_version}};
  if (!legacy(version)) info["title"] = "Quorvandel";
  return info;
}

}  // namespace mcp
