// Protocol versions, JSON-RPC ids and the response envelopes every answer of
// the MCP server goes through. Responses are compact JSON texts (no newline)
// with their keys in ascending byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "relay/catalog/catalog.h"

namespace mcp {

using json = nlohmann::json;

// A request's regime: the session's protocol version (one of the constant
// texts below), or nothing for the per-request revision.
using Version = std::optional<std::string_view>;

inline constexpr std::string_view per_request_revision = "2026-07-28";
inline constexpr std::array<std::string_view, 4> session_versions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                     "2024-11-05"};
// The supported list, in the order it is shown.
inline constexpr std::array<std::string_view, 5> supported_versions = {"2026-07-28", "2025-11-25", "2025-06-18",
                                                                       "2025-03-26", "2024-11-05"};

// The constant session version equal to `text`, if any.
std::optional<std::string_view> session_version(std::string_view text);

// legacy(version): the two oldest versions, declared beside the catalog.

// Ids compare by JSON type as well as value: 1 and 1.0 differ, 1 and "1" differ.
bool same_id(const json& a, const json& b);

// The id a response echoes: the message's "id" when it is a string or an
// integer, else null.
json usable_id(const json& message);

// Compact JSON; invalid UTF-8 inside strings is replaced rather than thrown.
std::string compact(const json& value);

// {"id":id,"jsonrpc":"2.0","result":result}; in the per-request revision
// the result also gets "resultType":"complete" and the server information.
std::string result(const json& id, Version version, json result);
// The same around a result already written as compact JSON text.
std::string result_text(const json& id, std::string_view text);
// {"error":{"code":code,"message":message},"id":id,"jsonrpc":"2.0"}
std::string error(const json& id, std::int64_t code, std::string_view message);

// {"jsonrpc":"2.0","method":"notifications/tools/list_changed"}
std::string list_changed();

}  // namespace mcp
