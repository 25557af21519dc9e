// The two protocol regimes: a session set up by "initialize", or the
// per-request revision that carries its version in params._meta.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "relay/mcp/protocol.h"

namespace mcp {

struct Session {
  json client_info;
  json capabilities;
  std::string_view protocol_version;  // one of session_versions
};

// Why a request's regime was refused.
struct Refusal {
  enum class Kind { Invalid, Unsupported };
  Kind kind;
  std::string text;  // the message (Invalid) or the requested version (Unsupported)

  std::string into_response(const json& id) const;
};

// A regime, or why the request cannot be served.
using Era = std::variant<Refusal, Version>;

// The regime of a request with `params` (an object), given the session's
// version when a session exists.
Era era(const json& params, std::optional<std::string_view> session);

// True when `info` has string "name" and "version".
bool valid_info(const json& info);

// True when params._meta is an object holding the per-request protocol key.
bool per_request(const json& params);

// The checks of "initialize" on `params`: the new session, or the error
// message (code -32602).
std::variant<Session, std::string> initialization(const json& params);
// The result of a successful "initialize".
std::string initialized(const json& id, const Session& session, std::string_view instructions);

// The answer to "server/discover" (per-request revision only).
std::string discover(const json& id, std::string_view instructions);

}  // namespace mcp
