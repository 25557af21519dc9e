/*
 * Checks which request is sent for each event and input, and the words and hint text around it.
 * The helper body() decodes the frame that request_frame() encoded, so the cases compare plain
 * JSON text and also cover the way through the frame codec.
 */
#include "relay/hook/request.h"

#include <gtest/gtest.h>

#include "local-channel/body.h"

namespace hook {
namespace {

// The request body sent for an input, or "none".
std::string body(Event event, std::string_view input) {
  // "none" is not valid JSON, so it cannot be mistaken for a body.
  auto frame = request_frame(event, input);
  if (!frame) return "none";
  auto decoded = local_channel::frame::Frame::decode(*frame);
  // std::get throws if the frame did not decode or is no request, which fails the test.
  auto& request = std::get<local_channel::frame::Request>(std::get<local_channel::frame::Frame>(decoded).value);
  EXPECT_EQ(request.id, 1u);
  // dump() writes object keys in sorted order, so the expected texts list them alphabetically.
  return request.body.dump();
}

// The first two cases share one input to show that "source" is sent for session-start only; the
// tool case shows the same for "stop_hook_active". Among the inputs that send nothing are a
// required member that is null or a number, text after the object, a repeated key, an array and
// empty input.
TEST(HookRequest, BodiesPerEventAndInput) {
  const std::string resume = R"({"session_id":"s","cwd":"/p","source":"resume"})";
  struct Case { Event event; std::string input; std::string expect; };
  const Case cases[] = {
      {Event::session_start, resume,
       R"({"hook":{"cwd":"/p","event":"session-start","session":"s","source":"resume","subagent":false}})"},
      {Event::prompt, resume, R"({"hook":{"cwd":"/p","event":"prompt","session":"s","subagent":false}})"},
      {Event::session_start, R"({"session_id":"s","cwd":"/p","source":null})",
       R"({"hook":{"cwd":"/p","event":"session-start","session":"s","subagent":false}})"},
      {Event::stop, R"({"session_id":"s","cwd":"/p"})",
       R"({"hook":{"cwd":"/p","event":"stop","session":"s","stopActive":false,"subagent":false}})"},
      {Event::wait, R"({"session_id":"s","cwd":"/p","stop_hook_active":true,"agent_id":"a"})",
       R"({"hook":{"cwd":"/p","event":"wait","session":"s","stopActive":true,"subagent":true}})"},
      {Event::tool, R"({"session_id":"s","cwd":"/p","agent_id":null,"stop_hook_active":true})",
       R"({"hook":{"cwd":"/p","event":"tool","session":"s","subagent":false}})"},
      {Event::idle, R"({"session_id":"s","cwd":"/p","other":[1,2]})",
       R"({"hook":{"cwd":"/p","event":"idle","session":"s","subagent":false}})"},
      {Event::session_end, R"({"session_id":"s","cwd":"/p"})",
       R"({"hook":{"cwd":"/p","event":"session-end","session":"s","subagent":false}})"},
      // Inputs that send nothing.
      {Event::prompt, R"({"cwd":"/p"})", "none"},
      {Event::prompt, R"({"session_id":null,"cwd":"/p"})", "none"},
      {Event::prompt, R"({"session_id":"s","cwd":7})", "none"},
      {Event::prompt, R"({"session_id":"s","cwd":"/p","source":1})", "none"},
      {Event::stop, R"({"session_id":"s","cwd":"/p","stop_hook_active":"yes"})", "none"},
      {Event::prompt, R"({"session_id":"s","cwd":"/p"} x)", "none"},
      {Event::prompt, R"({"session_id":"s","session_id":"t","cwd":"/p"})", "none"},
      {Event::prompt, R"(["s"])", "none"},
      {Event::prompt, "", "none"},
  };
  // The input is printed on failure, because the cases carry no names.
  for (const auto& c : cases) EXPECT_EQ(body(c.event, c.input), c.expect) << c.input;
}

TEST(HookRequest, EventWordsAndHintLine) {
  EXPECT_EQ(event_of("session-start"), Event::session_start);
  EXPECT_EQ(event_of("session-end"), Event::session_end);
  // The words match exactly: "Stop" is the host's name for the event, not the argument's word.
  EXPECT_FALSE(event_of("Stop"));
  EXPECT_FALSE(event_of(""));
  // Compared as a whole, so key order and the closing line feed are fixed too.
  EXPECT_EQ(hint_line("Board: 2 messages wait for you. Read them with board_read.", "PostToolUse"),
            R"({"hookSpecificOutput":{"additionalContext":"Board: 2 messages wait for you. Read them with board_read.","hookEventName":"PostToolUse"}})"
            "\n");
}

}  // namespace
}  // namespace hook
