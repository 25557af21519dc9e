// Tool results: what a reply of the desktop app, or its absence, becomes in
// the answer to a "tools/call". Every function gives the whole response text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "relay/catalog/catalog.h"
#include "relay/device/device.h"
#include "relay/mcp/protocol.h"

namespace mcp {

// A tool result of one text item holding `sentence`, with "isError":true.
json answer_result(std::string_view sentence);

// A catalog tool's reply body as a tool result (image item, "next" hints,
// structured content as the regime allows).
std::string replied(const json& id, Version version, const Answers& answers, json body);

// A catalog tool's call that brought no reply body.
std::string unanswered(const json& id, Version version, const Answers& answers, std::string_view tool,
                       const device::Outcome& outcome);

// A call of a tool the desktop app listed.
std::string listed_answer(const json& id, Version version, const Answers& answers, device::Outcome outcome);

// The board connection tool's answer (an outdated outcome counts as failure).
std::string board_answer(const json& id, Version version, const device::Outcome& outcome);

// Appends the pointer sentence as a last text item when "content" is an array.
json pointed(json result, const std::optional<std::string>& pointer);
// Drops "structuredContent" for the two oldest versions.
json projected(json result, Version version);

}  // namespace mcp
