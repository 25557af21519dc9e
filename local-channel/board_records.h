// Board records: what the board command line and the Codex board hooks ask of
// the desktop app, as the JSON body of one local-channel request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace local_channel::board {

// A Board thread or topic, written as {"thread": ...} or {"topic": ...}.
struct BoardSelector {
  enum class Kind { thread, topic };
  Kind kind;
  std::string value;
};

// One case per Board operation; the JSON "op" word is the comment.
namespace op {
struct Start { std::optional<std::string> handle; std::vector<BoardSelector> selectors; };  // "start"
struct Add { std::vector<BoardSelector> selectors; };                                       // "add"
struct Status {};                                                                           // "status"
struct Pending {};                                                                          // "pending"
struct Read { std::optional<std::string> thread; };                                         // "read"
struct ReadNext {};                                                                         // "read-next"
struct ReadPrinted {};                                                                      // "read-printed"
struct Reply {                                                                              // "reply"
  std::string thread;
  std::string text;
  std::optional<std::string> after;
  std::string key;
};
struct Stop {};                                                                             // "stop"
struct Detach {};                                                                           // "detach"
struct Listen { std::uint64_t after = 0; };                                                 // "listen"
struct Hint {};                                                                             // "hint"
struct HintPrinted {};                                                                      // "hint-printed"
}  // namespace op

using BoardCommand = std::variant<op::Start, op::Add, op::Status, op::Pending, op::Read, op::ReadNext,
                                  op::ReadPrinted, op::Reply, op::Stop, op::Detach, op::Listen, op::Hint,
                                  op::HintPrinted>;

struct BoardRequest {
  std::string thread;  // the asking session; always passed valid_board_thread
  BoardCommand command;
};

// The "op" word of a command.
std::string_view op_word(const BoardCommand& command);

// JSON forms. Keys come out sorted; absent optional strings are null, never left out.
nlohmann::json to_json(const BoardSelector& selector);
nlohmann::json to_json(const BoardCommand& command);
nlohmann::json to_json(const BoardRequest& request);

// 1 to 128 bytes of ASCII letters, digits, "-" and "_", not starting with "-".
bool valid_board_thread(std::string_view text);

}  // namespace local_channel::board
