/*
 * Checks the response for each kind of reply and failure by parsing it back and comparing members,
 * or by comparing whole strings where the exact bytes matter. Expected catalog sentences are read
 * through answers() instead of being spelled out, so rewording the catalog does not break these
 * tests. The larger groups are tables whose rows print their body or tool on failure.
 */
#include <gtest/gtest.h>

#include "relay/mcp/tool_result.h"

namespace mcp {
namespace {

using device::Outcome;
using device::ReplyError;

const Catalog& catalog() {
  // Parsed once and kept for the whole run, so the references that answers() hands out stay valid.
  static const Catalog c = *Catalog::parse(Catalog::builtin());
  return c;
}
const Answers& answers() { return catalog().answers; }

// Gives null for a JSON-RPC error response, because operator[] on the parsed object adds a missing
// key.
json result_of(const std::string& response) { return json::parse(response)["result"]; }

TEST(Replied, NextHintsImageAndStructuredContent) {
  // The third row brings its own "next", which must survive. The last two show that a dispatch
  // count of 2, or a float 1.0, earns no hint.
  struct Case {
    const char* body;
    const char* next_step;  // nullptr: no "next" added
  } cases[] = {
      {R"({"outcome":"refused","reason":"caller-not-admitted"})", "ask-user"},
      {R"({"outcome":"refused","reason":"foreground-not-allowed"})", "ask-user"},
      {R"({"outcome":"refused","reason":"caller-not-admitted","next":{"own":1}})", nullptr},
      {R"({"outcome":"mismatch","dispatches":1})", "inspect"},
      {R"({"outcome":"mismatch","dispatches":2})", nullptr},
      {R"({"outcome":"mismatch","dispatches":1.0})", nullptr},
  };
  for (const auto& c : cases) {
    json r = result_of(replied(1, "2025-11-25", answers(), json::parse(c.body)));
    json text = json::parse(r["content"][0]["text"].get<std::string>());
    // Both copies must describe the same body, including a hint added on the way.
    EXPECT_EQ(r["structuredContent"], text) << c.body;
    if (c.next_step) {
      EXPECT_EQ(text["next"]["step"], c.next_step) << c.body;
    } else {
      // The null default on both sides lets one check cover two cases: no "next" in either, and
      // the body's own "next" kept as it was.
      EXPECT_EQ(text.value("next", json()), json::parse(c.body).value("next", json())) << c.body;
    }
  }
  // The data moves to the second content item, while w stays behind in the text.
  json r = result_of(replied(1, "2025-06-18", answers(), json::parse(R"({"image":{"data":"QUJD","w":2}})")));
  EXPECT_EQ(r["content"][0]["text"], R"({"image":{"w":2}})");
  EXPECT_EQ(r["content"][1], json::parse(R"({"type":"image","data":"QUJD","mimeType":"image/png"})"));
  // Data that is not a string is still taken out of the body, but no image item is made from it.
  r = result_of(replied(1, "2025-06-18", answers(), json::parse(R"({"image":{"data":5}})")));
  EXPECT_EQ(r["content"].size(), 1u);
  EXPECT_EQ(r["content"][0]["text"], R"({"image":{}})");
  EXPECT_EQ(r["isError"], false);
  // Structured content: any body per request, objects only at the newer session versions.
  EXPECT_EQ(result_of(replied(1, std::nullopt, answers(), json::parse("[1]")))["structuredContent"], json::parse("[1]"));
  EXPECT_EQ(result_of(replied(1, std::nullopt, answers(), json::parse("[1]")))["resultType"], "complete");
  EXPECT_FALSE(result_of(replied(1, "2025-03-26", answers(), json::object())).contains("structuredContent"));
  EXPECT_FALSE(result_of(replied(1, "2025-06-18", answers(), json::parse("[1]"))).contains("structuredContent"));
  // The hand-written envelope is the same text a JSON writer gives.
  std::string text = replied("x", std::nullopt, answers(), json::parse(R"({"a":"\u00e9\"","image":{"data":"Zg=="}})"));
  // Parsing and dumping sorts the keys and normalises the escapes, so equality pins the member
  // order of the envelope as well as the escaping of the quote and the accented letter.
  EXPECT_EQ(text, json::parse(text).dump());
}

// A body that came as its canonical text is answered to the byte as its tree
// would be, whatever the revision, hint or image.
TEST(Replied, BodyAsTextAnswersLikeItsTree) {
  // The rows cover both routes through replied: a top-level image, reason or outcome forces a
  // tree, while arrays, scalars and the empty object can go out as text.
  for (const char* body : {R"({"outcome":"refused","reason":"caller-not-admitted"})",
                           R"({"dispatches":1,"outcome":"mismatch"})", R"({"image":{"data":"QUJD","w":2}})",
                           R"({"a":{"image":1},"z":"q\"\\\n\u0001Ã©"})", R"(["x\"",1,null])", R"("s")", "{}",
                           "null", "-5"}) {
    const std::string text = body;
    for (Version version : {Version(), Version("2024-11-05"), Version("2025-03-26"), Version("2025-06-18"),
                            Version("2025-11-25")}) {
      // A binary value holding the text's bytes is how replied recognises a body that is not
      // parsed yet. It is made anew for each version because the call moves it away.
      json raw = json::binary(json::binary_t::container_type(text.begin(), text.end()));
      EXPECT_EQ(replied(7, version, answers(), std::move(raw)), replied(7, version, answers(), json::parse(text)))
          << body << " at " << version.value_or("per request");
    }
  }
}

TEST(Unanswered, AnswerPerOutcomeAndTool) {
  // Reduces both answer forms to one comparable string: an error becomes its code, a space and its
  // message, and a result becomes its first text.
  auto sentence = [](const std::string& response) -> std::string {
    json r = json::parse(response);
    if (r.contains("error")) return std::to_string(r["error"]["code"].get<int>()) + " " + r["error"]["message"].get<std::string>();
    // A non-fatal check is needed here: gtest's ASSERT macros return void, which a lambda
    // returning a string does not allow.
    EXPECT_EQ(r["result"]["isError"], true);
    return r["result"]["content"][0]["text"];
  };
  const auto& a = answers();
  // Lost, Failed and TooLarge are spread over the tools whose wording differs; outcomes that do
  // not depend on the tool use capture_inspect.
  struct Case {
    const char* tool;
    Outcome outcome;
    std::string expect;
  } cases[] = {
      {"brain_search", Outcome::of(Outcome::Kind::Lost), a.lost_read},
      {"brain_read", Outcome::of(ReplyError::Failed), a.lost_read},
      {"brain_save", Outcome::of(ReplyError::TooLarge), a.lost_save},
      {"brain_forget", Outcome::of(Outcome::Kind::Lost), a.lost_forget},
      {"quorvandel_feedback", Outcome::of(Outcome::Kind::Lost), "-32603 " + a.lost},
      {"interact_edit", Outcome::of(Outcome::Kind::Lost), "-32603 " + a.lost + " " + a.repeat},
      {"interact_edit", Outcome::of(ReplyError::Unsupported),
       "-32603 Quorvandel's desktop app could not answer this call (Unsupported)."},
      {"capture_inspect", Outcome::of(Outcome::Kind::Unavailable), a.unavailable},
      {"capture_inspect", Outcome::of(Outcome::Kind::Outdated), a.outdated},
      {"capture_inspect", Outcome::of(ReplyError::Unavailable), a.unavailable},
      {"capture_inspect", Outcome::of(ReplyError::Invalid), a.invalid},
      {"capture_inspect", Outcome::of(ReplyError::Storage), a.storage},
      {"capture_inspect", Outcome::of(ReplyError::Refused), a.refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sentence(unanswered(1, "2025-11-25", a, c.tool, c.outcome)), c.expect) << c.tool;
}

TEST(ListedAnswer, GatewayResultsErrorsAndFailures) {
  const auto& a = answers();
  auto run = [&](const char* body, Version v = "2025-11-25") {
    return json::parse(listed_answer(9, v, a, Outcome::of(json::parse(body))));
  };
  const std::string pointer = "Board: 2 messages wait for you. Read them with board_read.";
  // The plural sentence parses, so it is appended to the empty content array, and this version
  // keeps its structured content.
  json r = run((R"({"gateway":{"result":{"content":[],"structuredContent":1}},"pointer":")" + pointer + "\"}").c_str());
  EXPECT_EQ(r["result"]["content"], json::parse(R"([{"type":"text","text":")" + pointer + "\"}]"));
  EXPECT_EQ(r["result"]["structuredContent"], 1);
  // Two things are dropped at once: "1 messages" does not parse as a pointer, so nothing is
  // appended, and 2024-11-05 loses its structured content.
  r = run(R"({"gateway":{"result":{"content":[],"structuredContent":1}},"pointer":"Board: 1 messages wait for you. Read them with board_read."})",
          "2024-11-05");
  EXPECT_EQ(r["result"], json::parse(R"({"content":[]})"));
  EXPECT_EQ(run(R"({"gateway":{"error":{"code":-5,"message":"no"}}})")["error"], json::parse(R"({"code":-5,"message":"no"})"));
  EXPECT_EQ(run(R"({"gateway":{"error":{"code":"x","message":"no"}}})")["error"]["code"], -32603);
  // 1.5 is not an integer and 3 is not a string, so both defaults apply.
  EXPECT_EQ(run(R"({"gateway":{"error":{"code":1.5,"message":3}}})")["error"],
            json({{"code", -32603}, {"message", a.lost}}));
  // One more than int64 can hold, so the default code stays.
  EXPECT_EQ(run(R"({"gateway":{"error":{"code":9223372036854775808}}})")["error"]["code"], -32603);
  EXPECT_EQ(run(R"({"gateway":{}})")["error"]["message"], a.lost);
  // With no gateway member the body takes the ordinary reply path; a mismatch is still a delivered
  // reply, so isError stays false.
  EXPECT_EQ(run(R"({"outcome":"mismatch","dispatches":1})")["result"]["isError"], false);
  EXPECT_EQ(json::parse(listed_answer(9, "2025-11-25", a, Outcome::of(ReplyError::Invalid)))["error"],
            json({{"code", -32602}, {"message", a.invalid}}));
  // Storage has its own sentence in unanswered but falls to the lost error here.
  EXPECT_EQ(json::parse(listed_answer(9, "2025-11-25", a, Outcome::of(ReplyError::Storage)))["error"]["message"], a.lost);
}

TEST(BoardAnswer, OnlyTheExactBodyConnects) {
  auto text = [](Outcome o) {
    return json::parse(board_answer(1, "2025-11-25", o))["result"]["content"][0]["text"].get<std::string>();
  };
  EXPECT_EQ(text(Outcome::of(json::parse(R"({"boardConnected":true})"))), "{}");
  // The right member with the right value still fails when another stands beside it.
  EXPECT_EQ(text(Outcome::of(json::parse(R"({"boardConnected":true,"x":1})"))), "Board connection unavailable.");
  EXPECT_EQ(text(Outcome::of(Outcome::Kind::Outdated)), "Board connection unavailable.");
}

}  // namespace
}  // namespace mcp
