/*
 * Turns the host's JSON input into the encoded request frame, and a pointer into the JSON line
 * printed for the host. Both directions take their names from one table: event_of() searches it
 * for the argument's word, while word() and output_name() index it by event. Input of the wrong
 * shape gives no frame, so nothing is sent for it.
 */
#include "relay/hook/request.h"

#include <array>

#include "codec/strict_json.h"
#include "local-channel/body.h"

namespace hook {
namespace {

using nlohmann::json;

// `word` is used on the command line and in the request, `output` in the printed hint.
struct Row {
  std::string_view word;
  std::optional<std::string_view> output;
};
// Rows must stand in the order of Event, since the index is cast to the event and back: "stop" at
// index 3 is Event::stop. A new event needs its row at the same position.
constexpr std::array<Row, 7> rows{{{"session-start", "SessionStart"},
                                   {"prompt", "UserPromptSubmit"},
                                   {"tool", "PostToolUse"},
                                   {"stop", "Stop"},
                                   {"idle", std::nullopt},
                                   {"wait", std::nullopt},
                                   {"session-end", std::nullopt}}};

// The member, or nullptr when it is absent or null.
const json* present(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

std::optional<Event> event_of(std::string_view text) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].word == text) return static_cast<Event>(i);
  return std::nullopt;
}

std::string_view word(Event event) { return rows[static_cast<std::size_t>(event)].word; }
std::optional<std::string_view> output_name(Event event) { return rows[static_cast<std::size_t>(event)].output; }

std::optional<std::string> request_frame(Event event, std::string_view input) {
  auto parsed = codec::strict_json::parse(input);
  const json* object = codec::strict_json::value(parsed);
  if (!object || !object->is_object()) return std::nullopt;
  const json* session = present(*object, "session_id");
  const json* cwd = present(*object, "cwd");
  const json* source = present(*object, "source");
  const json* stop_active = present(*object, "stop_hook_active");
  if (!session || !session->is_string() || !cwd || !cwd->is_string()) return std::nullopt;
  // Checked for every event, even those that do not send the member: a numeric "source" rejects a
  // "prompt" as well.
  if ((source && !source->is_string()) || (stop_active && !stop_active->is_boolean())) return std::nullopt;

  // "subagent" is true for any "agent_id" that is not null, whatever its type.
  json hook{{"cwd", *cwd},
            {"event", word(event)},
            {"session", *session},
            {"subagent", present(*object, "agent_id") != nullptr}};
  if (event == Event::session_start && source) hook["source"] = *source;
  // Sent for these two events even when the host gave no value, which then reads as false.
  if (event == Event::stop || event == Event::wait) hook["stopActive"] = stop_active && stop_active->get<bool>();

  namespace f = local_channel::frame;
  auto encoded = f::Frame{f::Request{1, json{{"hook", std::move(hook)}}}}.encode();
  if (auto* bytes = std::get_if<std::string>(&encoded)) return std::move(*bytes);
  return std::nullopt;
}

std::string hint_line(std::string_view pointer, std::string_view event_name) {
  json out{{"hookSpecificOutput", {{"additionalContext", pointer}, {"hookEventName", event_name}}}};
  return out.dump() + "\n";
}

}  // namespace hook
