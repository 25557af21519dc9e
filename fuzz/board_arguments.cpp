// Board arguments: the input cut at NUL bytes is a subcommand and its options;
// parsing gives a command or a message, never an exception.
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "relay/board/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string_view rest = fuzz::bytes(data, size);
  while (words.size() < 16) {
    auto [word, after] = fuzz::split(rest);
    words.emplace_back(word);
    if (after.data() == nullptr || word.size() == rest.size()) break;
    rest = after;
  }
  const std::span<const std::string> options(words.begin() + 1, words.end());
  const auto parsed = board::arguments(words[0], options);
  if (const auto* message = std::get_if<std::string>(&parsed)) FUZZ_CHECK(!message->empty());
  return 0;
}
