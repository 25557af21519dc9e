/*
 * Feeds command lines to the argument parser and compares one string for each, which holds either
 * the command as JSON or the message after "error: ". The first test is a table of such pairs. The
 * second parses a reply without --key fifty times to look at the keys made for it.
 */
#include "relay/board/arguments.h"

#include <gtest/gtest.h>

#include "relay/board/usage.h"

namespace board {
namespace {

// The parsed command's JSON, or the message.
std::string parse(std::vector<std::string> words) {
  // Copied, because the erase below moves the other words down over it; words must hold at least
  // the subcommand.
  std::string sub = words.front();
  words.erase(words.begin());
  auto parsed = arguments(sub, words);
  if (auto* fault = std::get_if<std::string>(&parsed)) return "error: " + *fault;
  auto& p = std::get<Parsed>(parsed);
  // jsonl sits beside the command in Parsed and not in its JSON, so it is added to the string.
  return local_channel::board::to_json(p.command).dump() + (p.jsonl ? " jsonl" : "");
}

TEST(BoardArguments, CommandsAndMessages) {
  struct Case { std::vector<std::string> words; std::string expect; };
  // The rows with two faults fix the order of the checks: a missing value is reported before a
  // repetition, and an unknown option before an unknown subcommand. A value may look like an
  // option, so start --handle --topic is accepted. The JSON keys are in alphabetical order, as
  // nlohmann::json keeps them by default.
  const Case cases[] = {
      {{"start"}, R"({"handle":null,"op":"start","selectors":[]})"},
      {{"start", "--topic", "a", "--channel", "b", "--thread", "t-x", "--thread", "t-y"},
       R"({"handle":null,"op":"start","selectors":[{"topic":"a"},{"topic":"b"},{"thread":"t-x"},{"thread":"t-y"}]})"},
      {{"start", "--handle", "--topic"}, R"({"handle":"--topic","op":"start","selectors":[]})"},
      {{"start", "--handle", "a", "--handle", "b"}, "error: Supply --handle once."},
      {{"add"}, "error: Choose --thread, --topic, or --channel."},
      {{"add", "--channel", "c"}, R"({"op":"add","selectors":[{"topic":"c"}]})"},
      {{"add", "--handle", "x"}, "error: Unknown option for board add: --handle"},
      {{"read"}, R"({"op":"read","thread":null})"},
      {{"read", "--thread", "t-abc"}, R"({"op":"read","thread":"t-abc"})"},
      {{"read", "--thread", "a", "--thread", "b"}, "error: Supply --thread once."},
      {{"read", "--thread"}, "error: --thread needs a value."},
      {{"read", "--thread", "a", "--thread"}, "error: --thread needs a value."},  // the value before the repetition
      {{"start", "--handle", "a", "--handle"}, "error: --handle needs a value."},
      {{"reply", "--thread", "t-a", "--text", "hi", "--after", "c1", "--key", "k"},
       R"({"after":"c1","key":"k","op":"reply","text":"hi","thread":"t-a"})"},
      {{"reply", "--thread", "t-a", "--text"}, "error: --text needs a value."},
      {{"reply", "--text", "hi"}, "error: A reply needs --thread."},
      {{"reply", "--thread", "t-a"}, "error: A reply needs --text."},
      {{"reply", "--thread", "t-a", "--text", "x", "--key", "1", "--key", "2"}, "error: Supply --key once."},
      {{"status"}, R"({"op":"status"})"},
      {{"pending"}, R"({"op":"pending"})"},
      {{"stop", "--thread", "t-a"}, "error: Unknown option for board stop: --thread"},
      {{"status", "extra"}, "error: Unknown option for board status: extra"},
      {{"listen"}, R"({"after":0,"op":"listen"})"},
      {{"listen", "--jsonl", "--jsonl"}, R"({"after":0,"op":"listen"} jsonl)"},
      {{"listen", "--jsonl", "--thread"}, "error: Unknown option for board listen: --thread"},
      {{"frob"}, "error: Unknown Board command frob.\n" + std::string(usage)},
      {{"frob", "--x"}, "error: Unknown option for board frob: --x"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& w : c.words) joined += w + " ";
    // The words go with a failure, since the source line is the same for every row.
    EXPECT_EQ(parse(c.words), c.expect) << joined;
  }
}

TEST(BoardArguments, MadeReplyKeysAre32LowercaseHexDigits) {
  std::string previous;
  for (int i = 0; i < 50; ++i) {
    auto parsed = arguments("reply", std::vector<std::string>{"--thread", "t-a", "--text", "x"});
    // std::get throws when the parse gave a message or another command, which fails the test.
    const auto& key = std::get<local_channel::board::op::Reply>(std::get<Parsed>(parsed).command).key;
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    // Compares neighbours only; 16 random bytes are not expected to repeat by chance.
    EXPECT_NE(key, previous);
    previous = key;
  }
}

}  // namespace
}  // namespace board
