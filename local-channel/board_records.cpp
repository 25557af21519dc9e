/*
 * Turns board requests into JSON by visiting the command variant and nesting the result beside the
 * asking thread. The op word is looked up by the variant's index, apart from the fields, so the
 * word table and the variant must keep the same order. The thread check is a separate function
 * that to_json does not call.
 */
#include "local-channel/board_records.h"

namespace local_channel::board {
namespace {

using nlohmann::json;

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json selectors(const std::vector<BoardSelector>& list) {
  json out = json::array();
  for (const auto& s : list) out.push_back(to_json(s));
  return out;
}

// Joins several lambdas into one callable, so that std::visit picks one by the command's type.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

}  // namespace

std::string_view op_word(const BoardCommand& command) {
  static constexpr std::string_view words[] = {"start", "add",  "status", "pending", "read",
                                               "read-next", "read-printed", "reply", "stop", "detach",
                                               "listen", "hint", "hint-printed"};
  // Compares only the counts. Two swapped words would still compile and send the wrong op.
  static_assert(std::size(words) == std::variant_size_v<BoardCommand>);
  return words[command.index()];
}

json to_json(const BoardSelector& selector) {
  return json{{selector.kind == BoardSelector::Kind::thread ? "thread" : "topic", selector.value}};
}

json to_json(const BoardCommand& command) {
  // The last lambda takes each type without one of its own and gives an empty object, so a new
  // command with fields needs its own lambda or its fields are silently dropped.
  json out = std::visit(
      Overload{
          [](const op::Start& c) { return json{{"handle", optional_text(c.handle)}, {"selectors", selectors(c.selectors)}}; },
          [](const op::Add& c) { return json{{"selectors", selectors(c.selectors)}}; },
          [](const op::Read& c) { return json{{"thread", optional_text(c.thread)}}; },
          [](const op::Reply& c) {
            return json{{"after", optional_text(c.after)}, {"key", c.key}, {"text", c.text}, {"thread", c.thread}};
          },
          [](const op::Listen& c) { return json{{"after", c.after}}; },
          [](const auto&) { return json::object(); },
      },
      command);
  // Added after the visit so that commands without fields get it too: op::Stop becomes
  // {"op":"stop"}.
  out["op"] = op_word(command);
  return out;
}

json to_json(const BoardRequest& request) {
  return json{{"command", to_json(request.command)}, {"thread", request.thread}};
}

bool valid_board_thread(std::string_view text) {
  // The empty test comes first because front() needs at least one byte.
  if (text.empty() || text.size() > 128 || text.front() == '-') return false;
  for (unsigned char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace local_channel::board
