// The Codex hook events, their input and their output.
#include <nlohmann/json.hpp>

#include "codec/strict_json.h"
#include "local-channel/board_records.h"
#include "relay/board/board_hook.h"

namespace board_hook {

namespace lb = local_channel::board;
using nlohmann::json;
using namespace std::chrono_literals;

// The words are matched exactly. host_name views a string literal, so an Event can be copied and
// kept freely. The end of a session gets 2 s, the other two events 5 s.
std::optional<Event> Event::of(std::string_view word) {
  if (word == "prompt") return Event{Word::prompt, "UserPromptSubmit", 5000ms};
  if (word == "tool") return Event{Word::tool, "PostToolUse", 5000ms};
  if (word == "session-end") return Event{Word::session_end, "SessionEnd", 2000ms};
  return std::nullopt;
}

std::optional<json> Event::output(const json& answer) const {
  if (word == Word::session_end || !answer.is_object()) return std::nullopt;
  auto pending = answer.find("pending");
  // The type is tested first because get throws on a non-boolean; the text "true" therefore gives
  // no hint.
  if (pending == answer.end() || !pending->is_boolean() || !pending->get<bool>()) return std::nullopt;
  return json{{"hookSpecificOutput", {{"additionalContext", hint}, {"hookEventName", host_name}}}};
}

std::optional<std::string> thread(const Event& event, std::string_view input,
                                  std::optional<std::string_view> codex_thread) {
  auto parsed = codec::strict_json::parse(input);
  const json* envelope = codec::strict_json::value(parsed);
  if (!envelope || !envelope->is_object()) return std::nullopt;
  auto name = envelope->find("hook_event_name");
  // Rejects input of another event: a prompt hook handed PostToolUse yields nothing.
  if (name == envelope->end() || !name->is_string() || name->get_ref<const std::string&>() != event.host_name)
    return std::nullopt;
  auto agent = envelope->find("agent_id");
  if (agent != envelope->end() && !agent->is_null()) return std::nullopt;  // subagents get no hints
  auto session = envelope->find("session_id");
  if (session == envelope->end() || !session->is_string()) return std::nullopt;
  const std::string& id = session->get_ref<const std::string&>();
  if (!lb::valid_board_thread(id)) return std::nullopt;
  // An unset variable is no objection, but a set one must name the same thread: abd against abc
  // yields nothing.
  if (codex_thread && *codex_thread != id) return std::nullopt;
  // id refers into the parsed document, so the caller gets a copy.
  return id;
}

}  // namespace board_hook
