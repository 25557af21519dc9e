/*
 * Turns a JSON value into one line on standard output, reporting failures as return values.
 */
#include "relay/board/output.h"

#include "relay/runtime/write_all.h"

#include <unistd.h>


namespace board {

std::optional<std::string> compact(const nlohmann::json& value) {
  try {
    // By default dump throws on invalid UTF-8, which the handler below turns into an empty result.
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> print_json(const nlohmann::json& value,
                                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto text = compact(value);
  if (!text) return std::string("the answer holds text that is not UTF-8");
  *text += '\n';
  return runtime::write_text(STDOUT_FILENO, *text, deadline);
}

}  // namespace board
