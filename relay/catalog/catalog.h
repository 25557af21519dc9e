// The built-in tool catalog: tools, instructions and the answers the server
// gives when the desktop app fails. Parsed once per process, read-only after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp {

// The twelve sentences of the catalog's "answers".
struct Answers {
  std::string unavailable;
  std::string lost;
  std::string lost_read;
  std::string lost_save;
  std::string lost_forget;
  std::string repeat;
  std::string invalid;
  std::string storage;
  std::string refused;
  std::string foreground;
  std::string mismatch;
  std::string outdated;
};

class Catalog {
 public:
  std::string instructions;
  Answers answers;
  std::vector<std::string> names;  // each tool's "name", in document order
  std::uint64_t revision = 0;      // never 0 once parsed

  // The "tools" array, in document order. Checked by parse, built on first
  // use (the probe role never needs it); like the rest of the server, use it
  // from the runtime's thread.
  const std::vector<nlohmann::json>& tools() const;

  // The catalog from a document text, or nothing when it fails a check.
  static std::optional<Catalog> parse(std::string_view text);

  // The document compiled into this program.
  static std::string_view builtin();

  bool names_tool(std::string_view name) const;

  // The catalog tools as tools/list serves them under `version` (a session
  // version, or nothing for the per-request revision).
  std::vector<nlohmann::json> listed(std::optional<std::string_view> version) const;

 private:
  std::string tools_text_;
  mutable std::optional<std::vector<nlohmann::json>> tools_;
};

// The program's version, as it names itself to MCP clients and to an older
// program that probes it.
inline constexpr std::string_view program_version = "0.0.0";

// The two oldest protocol versions, which know no titles or structured content.
bool legacy(std::optional<std::string_view> version);

// Removes what older protocol versions do not know from one tool object:
// "title" and "outputSchema" for 2025-03-26 and 2024-11-05, "annotations"
// too for 2024-11-05. Applies to the desktop app's extra tools as well.
void project_tool(nlohmann::json& tool, std::optional<std::string_view> version);

// {"name":"quorvandel","version":"0.0.0"} plus "title":"Quorvandel" unless
// `version` is 2024-11-05 or 2025-03-26.
nlohmann::json server_info(std::optional<std::string_view> version);

}  // namespace mcp
