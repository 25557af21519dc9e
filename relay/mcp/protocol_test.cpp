/*
 * Checks id comparison, response texts, the choice of version regime, the initialize checks and
 * line splitting against literal inputs. Where a result is a variant, it is flattened into one
 * string, so a success and a refusal can share one comparison. Response texts are compared byte
 * for byte, which makes key order and the absence of spaces part of the check.
 */
#include <gtest/gtest.h>

#include "relay/mcp/lines.h"
#include "relay/mcp/protocol.h"
#include "relay/mcp/session.h"

namespace mcp {
namespace {

json parse(const char* text) { return json::parse(text); }

// Stricter than a numeric comparison: 1 and 1.0 differ because one is an integer and the other a
// float. Signed and unsigned values need care too: 18446744073709551615 cast to a signed 64-bit
// integer would equal -1, while 0 and -0 are the same id.
TEST(Ids, CompareByJsonTypeAndValue) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"1", "1", true},        {"1", "1.0", false},    {"1.0", "1.0", true},  {"1", "\"1\"", false},
      {"-1", "-1", true},      {"0", "-0", true},      {"null", "null", true}, {"18446744073709551615", "-1", false},
      {"[1]", "[1.0]", false}, {"{\"a\":1}", "{\"a\":1}", true}, {"true", "1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_id(parse(c.a), parse(c.b)), c.same) << c.a << " vs " << c.b;
}

TEST(Responses, EchoOnlyStringAndIntegerIdsWithSortedKeys) {
  // An id of 1.5 is neither a string nor an integer, so the response carries a null id.
  EXPECT_EQ(error(usable_id(parse(R"({"id":1.5})")), -32600, "Invalid request"),
            R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(result(usable_id(parse(R"({"id":"a"})")), "2025-06-18", json::object()),
            R"({"id":"a","jsonrpc":"2.0","result":{}})");
  // Without a version the result is stamped: the caller's resultType "x" becomes "complete" and
  // its _meta of 1 is replaced by the server info.
  json replaced = {{"resultType", "x"}, {"_meta", 1}};
  EXPECT_EQ(result(7, std::nullopt, replaced),
            R"({"id":7,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":)"
            R"({"name":"quorvandel","title":"Quorvandel","version":"0.0.0"}},"resultType":"complete"}})");
}

// A version named in _meta decides before the open session does, so 2026-07-28 gives "request"
// even beside a 2025-06-18 session. An _meta that is not an object counts as absent.
TEST(Era, RegimesAndRefusals) {
  const std::string caps = R"("io.modelcontextprotocol/clientCapabilities":{})";
  struct Case {
    std::string params;
    std::optional<std::string_view> session;
    std::string expect;  // "session:<v>", "request", or the refusal text
  } cases[] = {
      {"{}", "2025-06-18", "session:2025-06-18"},
      {"{}", std::nullopt,
       "_meta must carry io.modelcontextprotocol/protocolVersion; this server supports 2026-07-28, 2025-11-25, "
       "2025-06-18, 2025-03-26, 2024-11-05, or initialize first"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":5}})", std::nullopt, "Invalid protocol version"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}})", "2025-06-18",
       "Legacy versions require initialize"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})", std::nullopt,
       "_meta must carry io.modelcontextprotocol/clientCapabilities"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)" + caps + "}}", "2025-06-18", "request"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)" + caps +
           R"(,"io.modelcontextprotocol/clientInfo":{"name":"x"}}})",
       std::nullopt, "Invalid clientInfo"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2027-01-01"}})", std::nullopt, "unsupported:2027-01-01"},
      {R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"soon"}})", std::nullopt, "unsupported:soon"},
      {R"({"_meta":[]})", "2024-11-05", "session:2024-11-05"},
  };
  for (const auto& c : cases) {
    Era e = era(json::parse(c.params), c.session);
    std::string got;
    // The refusal is tested first because std::get throws when the variant holds the other type. A
    // Version without a value stands for the per-request regime.
    if (auto* r = std::get_if<Refusal>(&e))
      got = r->kind == Refusal::Kind::Invalid ? r->text : "unsupported:" + r->text;
    else if (auto v = std::get<Version>(e))
      got = "session:" + std::string(*v);
    else
      got = "request";
    EXPECT_EQ(got, c.expect) << c.params;
  }
  const Refusal unsupported{Refusal::Kind::Unsupported, "x"};
  EXPECT_EQ(unsupported.into_response(3),
            R"({"error":{"code":-32022,"data":{"requested":"x","supported":["2026-07-28","2025-11-25",)"
            R"("2025-06-18","2025-03-26","2024-11-05"]},"message":"Unsupported protocol version"},"id":3,"jsonrpc":"2.0"})");
}

TEST(Initialize, ChecksInOrderAndNegotiates) {
  auto check = [](const char* params) {
    auto r = initialization(json::parse(params));
    if (auto* s = std::get_if<Session>(&r)) return std::string(s->protocol_version);
    return std::get<std::string>(r);
  };
  EXPECT_EQ(check("{}"), "Missing protocolVersion");
  EXPECT_EQ(check(R"({"protocolVersion":"2025-06-18","clientInfo":{"name":"a"}})"), "Invalid clientInfo");
  EXPECT_EQ(check(R"({"protocolVersion":"2025-06-18","clientInfo":{"name":"a","version":"1"}})"),
            "Invalid capabilities");
  const char* info = R"(,"clientInfo":{"name":"a","version":"1"},"capabilities":{}})";
  EXPECT_EQ(check((std::string(R"({"protocolVersion":"2024-11-05")") + info).c_str()), "2024-11-05");
  // A version that initialize cannot grant is not refused: both the per-request 2026-07-28 and the
  // unknown 1999-01-01 are answered with 2025-11-25.
  EXPECT_EQ(check((std::string(R"({"protocolVersion":"2026-07-28")") + info).c_str()), "2025-11-25");
  EXPECT_EQ(check((std::string(R"({"protocolVersion":"1999-01-01")") + info).c_str()), "2025-11-25");
}

// Feeds `input` in pieces of `step` bytes and collects what Lines gives.
std::vector<std::string> split(Lines& lines, std::string_view input, std::size_t step) {
  std::vector<std::string> out;
  auto record = [&](const Line& line) {
    if (auto* text = std::get_if<std::string>(&line)) out.push_back("line:" + *text);
    else if (std::holds_alternative<TooLong>(line)) out.push_back("too-long");
    else out.push_back("end");
  };
  std::string_view pending;
  while (!input.empty() || !pending.empty()) {
    if (pending.empty()) {
      pending = input.substr(0, step);
      input.remove_prefix(pending.size());
    }
    // One piece can end several lines while take() gives at most one per call, so the rest stays
    // pending. With step 2, the piece "\n\n" of the first input ends both "a\r" and the empty
    // line.
    auto [used, line] = lines.take(pending);
    pending.remove_prefix(used);
    if (line) record(*line);
  }
  // The last line may lack a newline, and end() gives it out. It must also clear the state, since
  // the test below uses the same Lines twice.
  record(lines.end());
  return out;
}

TEST(Lines, SplitsKeepsCarriageReturnsAndCapsLength) {
  Lines lines;
  EXPECT_EQ(split(lines, "a\r\n\nbc\nlast", 2),
            (std::vector<std::string>{"line:a\r", "line:", "line:bc", "line:last"}));
  std::string exact(line_cap, 'x');
  std::string over(line_cap + 1, 'y');
  auto got = split(lines, exact + "\n" + over + "\nnext\n" + over, 1 << 20);
  ASSERT_EQ(got.size(), 4u);
  // The extra 5 is the "line:" prefix: a line of exactly line_cap bytes passes, its newline not
  // counted, and one more byte makes it too long.
  EXPECT_EQ(got[0].size(), line_cap + 5);
  EXPECT_EQ(got[1], "too-long");
  EXPECT_EQ(got[2], "line:next");
  EXPECT_EQ(got[3], "too-long");  // an overlong last line ended by the end of input
  EXPECT_TRUE(blank(" \t\f\r"));
  EXPECT_FALSE(blank("{} \f"));
}

}  // namespace
}  // namespace mcp
