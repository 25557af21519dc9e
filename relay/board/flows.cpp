/*
 * Runs board requests over a Link and writes the answers to standard output. One-shot requests
 * open a link, ask once and finish; the paged read and the monitor keep one link and loop over it,
 * carrying a cursor or the last pointer id from round to round. Failures come back as message
 * strings, and the answer fields a flow relies on are checked for presence and type first.
 */
#include "relay/board/flows.h"

#include <unistd.h>

#include "relay/board/link.h"
#include "relay/board/output.h"
#include "relay/runtime/write_all.h"

namespace board {
namespace {

namespace lb = local_channel::board;
using nlohmann::json;

// Only "t-" and ASCII letters and digits reach the terminal.
bool valid_ref(const std::string& ref) {
  // The length counts the prefix, so 4 to 22 characters follow it: "t-abcd" is the shortest that
  // passes, "t-abc" does not.
  if (ref.size() < 6 || ref.size() > 24 || ref.compare(0, 2, "t-") != 0) return false;
  for (std::size_t i = 2; i < ref.size(); ++i) {
    unsigned char c = ref[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Gives null for a value that is no object as well as for a missing key, so callers need one test.
// The result points into value and is good only while that lives unchanged.
const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace

asio::awaitable<std::variant<json, std::string>> invoke(std::string thread, lb::BoardCommand command) {
  auto opened = co_await Link::open();
  if (auto* fault = std::get_if<std::string>(&opened)) co_return std::move(*fault);
  lb::BoardRequest request{std::move(thread), std::move(command)};
  auto answer = co_await std::get<Link>(opened).ask(std::move(request));
  co_return answer;
}

asio::awaitable<Status> plain(std::string thread, lb::BoardCommand command) {
  auto answer = co_await invoke(std::move(thread), std::move(command));
  if (auto* fault = std::get_if<std::string>(&answer)) co_return std::move(*fault);
  const json& body = std::get<json>(answer);
  if (auto fault = print_json(body)) co_return std::move(*fault);
  const json* errors = member(body, "errors");
  // The answer is already printed, so errors change only the status: {"errors":["x"]} gives 1,
  // while an empty, missing or non-array "errors" gives 0.
  co_return errors && errors->is_array() && !errors->empty() ? 1 : 0;
}

asio::awaitable<Status> read(std::string thread, lb::op::Read command) {
  auto opened = co_await Link::open();
  if (auto* fault = std::get_if<std::string>(&opened)) co_return std::move(*fault);
  Link& link = std::get<Link>(opened);
  // The thread is copied, not moved, because the later page requests and the acknowledgement need
  // it again.
  lb::BoardRequest first{thread, std::move(command)};
  auto answer = co_await link.ask(std::move(first));
  std::optional<std::string> previous;
  for (;;) {
    if (auto* fault = std::get_if<std::string>(&answer)) co_return std::move(*fault);
    const json& body = std::get<json>(answer);
    const json* page = member(body, "page");
    if (!page) co_return std::string("Missing Board read page.");
    const json* more = member(body, "more");
    if (!more || !more->is_boolean()) co_return std::string("Missing Board pagination.");
    if (auto fault = print_json(*page)) co_return std::move(*fault);
    if (!more->get<bool>()) {
      // Sent only after the last page has been printed; a failed print returns earlier, so output
      // that did not go out is not acknowledged.
      lb::BoardRequest printed{thread, lb::op::ReadPrinted{}};
      auto done = co_await link.ask(std::move(printed));
      if (auto* fault = std::get_if<std::string>(&done)) co_return std::move(*fault);
      co_return 0;
    }
    const json* cursor = member(*page, "cursor");
    if (!cursor || !cursor->is_string()) co_return std::string("Missing Board cursor.");
    // Stops an endless loop when the other side repeats itself: cursors "a", "b", "b" print three
    // pages and then end here. On the first page previous is empty and equals no string.
    if (previous == cursor->get<std::string>()) co_return std::string("The thread read stopped advancing.");
    // Kept as a copy, since cursor, page and body all point into answer, which the next reply
    // overwrites.
    previous = cursor->get<std::string>();
    lb::BoardRequest next{thread, lb::op::ReadNext{}};
    answer = co_await link.ask(std::move(next));
  }
}

asio::awaitable<std::string> listen(std::string thread, bool jsonl) {
  auto opened = co_await Link::open();
  if (auto* fault = std::get_if<std::string>(&opened)) co_return std::move(*fault);
  Link& link = std::get<Link>(opened);
  std::uint64_t last = 0;
  for (;;) {
    lb::BoardRequest request{thread, lb::op::Listen{last}};
    auto answer = co_await link.ask(std::move(request));
    if (auto* fault = std::get_if<std::string>(&answer)) co_return std::move(*fault);
    const json& body = std::get<json>(answer);
    const json* pointers = member(body, "pointers");
    if (!pointers || !pointers->is_array()) co_return std::string("Missing Board pointers.");
    for (const json& pointer : *pointers) {
      const json* id = member(pointer, "id");
      // Ids must rise strictly, across answers as well as within one: after 7, another 7 or a 5
      // ends the monitor. With last starting at 0, the first id must be at least 1.
      if (!id || !id->is_number_unsigned() || id->get<std::uint64_t>() <= last)
        co_return std::string("Invalid Board pointer sequence.");
      const json* ref = member(pointer, "ref");
      if (!ref || !ref->is_string() || !valid_ref(ref->get<std::string>()))
        co_return std::string("Invalid Board thread reference.");
      std::optional<std::string> fault;
      if (jsonl) fault = print_json(pointer);
      else fault = runtime::write_text(STDOUT_FILENO, "Board activity. Read with quorvandel board read --thread " +
                                                 ref->get<std::string>() + "\n");
      if (fault) co_return std::move(*fault);
      // Moves on only once the pointer is written, and the next request carries it as the point
      // reached.
      last = id->get<std::uint64_t>();
    }
    // Looked at after the pointers, so those that came with the final answer are still printed. A
    // missing flag counts as stopped.
    const json* running = member(body, "running");
    if (!running || !running->is_boolean() || !running->get<bool>())
      co_return std::string("The Board monitor is stopped.");
  }
}

}  // namespace board
