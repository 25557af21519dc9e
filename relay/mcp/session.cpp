/*
 * Decides which protocol version governs a request and builds the JSON answers of the handshake,
 * of discovery and of a refusal. era() reads params._meta first and falls back to the session's
 * version only when the protocol key is absent, so a request that names a version is judged by it
 * even inside a session. initialization() checks the handshake and yields the Session from which
 * initialized() builds its answer. No state is kept between calls.
 */
#include "relay/mcp/session.h"

#include "relay/catalog/catalog.h"

namespace mcp {

namespace {
constexpr std::string_view protocol_key = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view capabilities_key = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view info_key = "io.modelcontextprotocol/clientInfo";

json supported() {
  json list = json::array();
  for (auto v : supported_versions) list.push_back(v);
  return list;
}

// The pointer refers into `params` and is valid only as long as that is. A missing _meta and one
// that is not an object both give null, so callers treat them alike.
const json* meta_of(const json& params) {
  auto it = params.find("_meta");
  return it != params.end() && it->is_object() ? &*it : nullptr;
}
}  // namespace

std::string Refusal::into_response(const json& id) const {
  if (kind == Kind::Invalid) return error(id, -32602, text);
  return compact(json{{"error",
                       {{"code", -32022},
                        {"message", "Unsupported protocol version"},
                        {"data", {{"supported", supported()}, {"requested", text}}}}},
                      {"id", id},
                      {"jsonrpc", "2.0"}});
}

bool valid_info(const json& info) {
  if (!info.is_object()) return false;
  auto name = info.find("name");
  auto version = info.find("version");
  return name != info.end() && name->is_string() && version != info.end() && version->is_string();
}

bool per_request(const json& params) {
  const json* meta = meta_of(params);
  return meta && meta->contains(protocol_key);
}

Era era(const json& params, std::optional<std::string_view> session) {
  if (const json* meta = meta_of(params); meta && meta->contains(protocol_key)) {
    // The const operator[] must not be given a missing key; the contains() above guarantees it is
    // there.
    const json& v = (*meta)[std::string(protocol_key)];
    if (!v.is_string()) return Refusal{Refusal::Kind::Invalid, "Invalid protocol version"};
    const auto& text = v.get_ref<const std::string&>();
    if (text == per_request_revision) {
      auto caps = meta->find(capabilities_key);
      if (caps == meta->end() || !caps->is_object())
        return Refusal{Refusal::Kind::Invalid, "_meta must carry io.modelcontextprotocol/clientCapabilities"};
      // Unlike in initialization(), clientInfo may be absent here; it is checked only when
      // present.
      auto info = meta->find(info_key);
      if (info != meta->end() && !valid_info(*info)) return Refusal{Refusal::Kind::Invalid, "Invalid clientInfo"};
      return Version{};
    }
    // A version known from the handshake is Invalid rather than Unsupported: the server does speak
    // it, but not per request.
    if (session_version(text)) return Refusal{Refusal::Kind::Invalid, "Legacy versions require initialize"};
    return Refusal{Refusal::Kind::Unsupported, text};
  }
  if (session) return Version{*session};
  return Refusal{Refusal::Kind::Invalid,
                 "_meta must carry io.modelcontextprotocol/protocolVersion; this server supports 2026-07-28, "
                 "2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05, or initialize first"};
}

std::variant<Session, std::string> initialization(const json& params) {
  auto version = params.find("protocolVersion");
  if (version == params.end() || !version->is_string()) return std::string("Missing protocolVersion");
  auto info = params.find("clientInfo");
  if (info == params.end() || !valid_info(*info)) return std::string("Invalid clientInfo");
  auto caps = params.find("capabilities");
  if (caps == params.end() || !caps->is_object()) return std::string("Invalid capabilities");
  // An unknown version is no error: the session gets session_versions[0], and the client learns of
  // it from the protocolVersion that initialized() sends.
  auto negotiated = session_version(version->get_ref<const std::string&>());
  return Session{*info, *caps, negotiated ? *negotiated : session_versions[0]};
}

std::string initialized(const json& id, const Session& session, std::string_view instructions) {
  json r = {{"protocolVersion", session.protocol_version},
            {"capabilities", {{"tools", {{"listChanged", true}}}}},
            {"serverInfo", server_info(session.protocol_version)},
            {"instructions", instructions}};
  return result(id, session.protocol_version, std::move(r));
}

std::string discover(const json& id, std::string_view instructions) {
  json r = {{"supportedVersions", supported()},
            {"capabilities", {{"tools", {{"listChanged", true}}}}},
            {"instructions", instructions},
            {"ttlMs", 3600000},
            {"cacheScope", "public"}};
  // No session version applies here, hence nullopt; the ttlMs above is one hour.
  return result(id, std::nullopt, std::move(r));
}

}  // namespace mcp
