// The hook events, the host's input and the request body sent for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hook {

enum class Event { session_start, prompt, tool, stop, idle, wait, session_end };

std::optional<Event> event_of(std::string_view word);
std::string_view word(Event event);
// The host's event name for the printed hint; nothing for the events that never print.
std::optional<std::string_view> output_name(Event event);

// The request frame (id 1) for the host's input, or nothing when the input is
// not a JSON object with "session_id" and "cwd" strings. A null optional
// member ("source", "agent_id", "stop_hook_active") counts as absent.
std::optional<std::string> request_frame(Event event, std::string_view input);

// The hint line: {"hookSpecificOutput":{"additionalContext":..,"hookEventName":..}} and a line feed.
std::string hint_line(std::string_view pointer, std::string_view event_name);

}  // namespace hook
