/*
 * Builds the JSON-RPC response texts and compares request ids. result() and error() assemble a
 * json value and print it through compact(), while result_text() wraps text that is already JSON
 * in a handwritten envelope. Both ways give the same key order, because nlohmann::json sorts
 * object keys by default.
 */
#include "relay/mcp/protocol.h"

#include <algorithm>

#include "codec/json_text.h"
#include "relay/catalog/catalog.h"

namespace mcp {

std::optional<std::string_view> session_version(std::string_view text) {
  for (auto v : session_versions)
    if (v == text) return v;
  return std::nullopt;
}


namespace {
bool integral(const json& v) { return v.is_number_integer(); }  // signed or unsigned
}  // namespace

bool same_id(const json& a, const json& b) {
  // A parsed 7 is stored as unsigned, one built from an int as signed, so integers compare by
  // value across both forms. 7.0 is not integral and never equals 7.
  if (integral(a) || integral(b)) {
    if (!integral(a) || !integral(b)) return false;
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (!a.is_number_unsigned() && !b.is_number_unsigned()) return a.get<std::int64_t>() == b.get<std::int64_t>();
    const json& u = a.is_number_unsigned() ? a : b;
    const json& s = a.is_number_unsigned() ? b : a;
    auto sv = s.get<std::int64_t>();
    // Without the sign check, -1 cast to unsigned would equal 18446744073709551615.
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
  }
  if (a.type() != b.type()) return false;
  // Elements recurse through same_id because json's own == takes 1 and 1.0 as equal.
  switch (a.type()) {
    case json::value_t::array:
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_id);
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !same_id(*it, *other)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

json usable_id(const json& message) {
  if (!message.is_object()) return nullptr;
  auto it = message.find("id");
  if (it == message.end() || !(it->is_string() || it->is_number_integer())) return nullptr;
  return *it;
}

std::string compact(const json& value) {
  std::string out;
  codec::json_text::append_compact(out, value);
  return out;
}

std::string result_text(const json& id, std::string_view text) {
  std::string out = "{\"id\":";
  codec::json_text::append_compact(out, id);
  out += ",\"jsonrpc\":\"2.0\",\"result\":";
  // Inserted as it stands, so `text` must be one complete JSON value.
  out += text;
  out += '}';
  return out;
}

std::string result(const json& id, Version version, json result) {
  if (!version && result.is_object()) {
    result["resultType"] = "complete";
    result["_meta"] = json{{"io.modelcontextprotocol/serverInfo", server_info(std::nullopt)}};
  }
  return compact(json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}});
}

std::string error(const json& id, std::int64_t code, std::string_view message) {
  return compact(json{{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}});
}

std::string list_changed() { return R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})"; }

}  // namespace mcp
