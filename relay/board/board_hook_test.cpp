/*
 * Checks the two parts of the hook that need neither a Board nor standard input: taking the thread
 * from the input and building the output. The events come from Event::of, so its words and host
 * names are covered too.
 */
#include "relay/board/board_hook.h"

#include <gtest/gtest.h>

namespace board_hook {
namespace {

TEST(BoardHook, SessionThreadFromTheInput) {
  const auto prompt = *Event::of("prompt");
  const auto tool = *Event::of("tool");
  struct Case { Event event; std::string input; std::optional<std::string_view> codex; std::string expect; };
  // Each row that expects none breaks one condition: the variable names another thread, an agent
  // is set, the event is wrong, the id has a form that is not accepted, a field is absent, or the
  // closing brace is missing. An agent_id of null counts as absent.
  const Case cases[] = {
      {prompt, R"({"hook_event_name":"UserPromptSubmit","session_id":"abc"})", std::nullopt, "abc"},
      {prompt, R"({"hook_event_name":"UserPromptSubmit","session_id":"abc"})", "abc", "abc"},
      {prompt, R"({"hook_event_name":"UserPromptSubmit","session_id":"abc"})", "abd", "none"},
      {prompt, R"({"hook_event_name":"UserPromptSubmit","session_id":"abc","agent_id":null})", std::nullopt, "abc"},
      {prompt, R"({"hook_event_name":"UserPromptSubmit","session_id":"abc","agent_id":"a1"})", std::nullopt, "none"},
      {tool, R"({"hook_event_name":"UserPromptSubmit","session_id":"abc"})", std::nullopt, "none"},
      {tool, R"({"hook_event_name":"PostToolUse","session_id":"-abc"})", std::nullopt, "none"},
      {tool, R"({"hook_event_name":"PostToolUse","session_id":"a.b"})", std::nullopt, "none"},
      {tool, R"({"hook_event_name":"PostToolUse"})", std::nullopt, "none"},
      {tool, R"({"session_id":"abc"})", std::nullopt, "none"},
      {tool, R"({"hook_event_name":"PostToolUse","session_id":"abc")", std::nullopt, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(thread(c.event, c.input, c.codex).value_or("none"), c.expect) << c.input;
}

TEST(BoardHook, OutputOnlyWhenPendingIsTrue) {
  const auto tool = *Event::of("tool");
  auto out = tool.output(nlohmann::json{{"pending", true}});
  ASSERT_TRUE(out);
  // nlohmann::json sorts its keys, so additionalContext comes first, and dump leaves the hint's
  // non-ASCII apostrophe as it is.
  EXPECT_EQ(out->dump(), std::string(R"({"hookSpecificOutput":{"additionalContext":")") + std::string(hint) +
                             R"(","hookEventName":"PostToolUse"}})");
  EXPECT_FALSE(tool.output(nlohmann::json{{"pending", false}}));
  EXPECT_FALSE(tool.output(nlohmann::json{{"pending", "true"}}));
  EXPECT_FALSE(tool.output(nlohmann::json::array()));
  // pending is true here, so the event alone withholds the output.
  EXPECT_FALSE(Event::of("session-end")->output(nlohmann::json{{"pending", true}}));
  EXPECT_FALSE(Event::of("stop"));
}

}  // namespace
}  // namespace board_hook
