/*
 * Checks the handover text from both directions: exact output and round trips for what encode
 * writes, and a table of damaged texts that decode must refuse. Further cases cover nesting depth,
 * the size estimate around its limit and reading from the environment. Comparisons use Handover's
 * own equality, so a field lost on the way fails the round trip.
 */
#include "relay/restart/handover.h"

#include "codec/strict_json.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using restart::Handover;

// The whole text is pinned, key order included, since a different program file may be the one to
// read it.
TEST(Handover, EmptyEncodesExactly) {
  EXPECT_EQ(Handover{}.encode(),
            R"({"format":1,"input":"","listed":false,"replay":[],"services":[],"session":null,"skipping":false})");
}

TEST(Handover, RoundTripsSessionsAndArbitraryBytes) {
  Handover h;
  h.services = {"alpha", "board_me"};
  // The explicit length keeps the zero byte inside the second line, where a plain C string would
  // end; 14 also takes in the literal's terminator.
  h.replay = {std::string("{\"id\":1}\r"), std::string("\xff\xfe\x00 not utf-8", 14)};
  // The input stops after the first byte of a two-byte UTF-8 character, as a read can, so it could
  // not be carried as a JSON string unchanged.
  h.input = std::string("{\"jsonrpc\":\"2.0\",\"id\":7,\"me\xc3", 28);
  h.session = restart::HandedSession{"2025-06-18", {{"name", "x"}, {"version", "1"}}, json::object()};
  // Both flags are set against their defaults, so that one dropped by encode or decode shows up in
  // the comparison.
  h.listed = true;
  h.skipping = true;
  std::string text = h.encode();
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_NE(text.find(R"("session":{"capabilities":{},"clientInfo":{"name":"x","version":"1"},"protocolVersion":"2025-06-18"})"),
            std::string::npos);
  auto back = Handover::decode(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, h);

  Handover none;
  // One empty line is not the same as no lines: it is written as [""] and must come back as one
  // entry.
  none.replay = {""};
  EXPECT_EQ(*Handover::decode(none.encode()), none);
}

// A session keeps whatever the client sent at initialize: client info nested
// as deep as a request line may be (128 levels) comes through a switch.
TEST(Handover, KeepsASessionAsDeepAsARequestLineMayBe) {
  auto nested = [](int levels) {
    json deep = json::array();
    // Each pass adds one array around the last, so nested(1) is [] and nested(3) is [[[]]].
    for (int i = 1; i < levels; ++i) deep = json::array({deep});
    return deep;
  };
  // In the request line the client info is the third level
  // ({"params":{"clientInfo":...}}); the line may nest 128 levels.
  json info = {{"name", "x"}, {"version", "1"}, {"deep", nested(128 - 3)}};
  json line = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
               {"params", {{"protocolVersion", "2025-06-18"}, {"clientInfo", info}, {"capabilities", json::object()}}}};
  // Shows first that the request line itself is accepted at its limit: 3 levels of objects plus
  // 125 arrays make 128.
  ASSERT_TRUE(codec::strict_json::value(codec::strict_json::parse(line.dump(), {128, true})));
  Handover h;
  h.session = restart::HandedSession{"2025-06-18", info, json::object()};
  // In the handover the client info is again at the third level (document, session, clientInfo),
  // so the text is also 128 levels deep and decode's parser has to allow that.
  auto back = Handover::decode(h.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, h);
}

TEST(Handover, RefusesTextsThatAreNotAcceptable) {
  json good = json::parse(Handover{}.encode());
  // Applies one change to a fresh copy of an acceptable document, so a refusal can come only from
  // that change.
  auto with = [&](auto change) {
    json doc = good;
    change(doc);
    return doc.dump();
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // The Base64 cases need a strict decoder: "YQ==" is the letter a, "YQ" lacks its padding, and
  // "YR==" differs from "YQ==" only in bits that the padding leaves unused.
  std::vector<Case> cases = {
      {"format 2", with([](json& d) { d["format"] = 2; })},
      {"format 1.0", R"({"format":1.0,"input":"","listed":false,"replay":[],"services":[],"session":null,"skipping":false})"},
      {"format missing", with([](json& d) { d.erase("format"); })},
      {"session missing", with([](json& d) { d.erase("session"); })},
      {"session a string", with([](json& d) { d["session"] = "x"; })},
      {"session without protocolVersion", with([](json& d) { d["session"] = {{"clientInfo", 1}, {"capabilities", 2}}; })},
      {"session version a number", with([](json& d) { d["session"] = {{"protocolVersion", 5}, {"clientInfo", 1}, {"capabilities", 2}}; })},
      {"session without capabilities", with([](json& d) { d["session"] = {{"protocolVersion", "v"}, {"clientInfo", 1}}; })},
      {"listed a string", with([](json& d) { d["listed"] = "true"; })},
      {"skipping missing", with([](json& d) { d.erase("skipping"); })},
      {"services with a number", with([](json& d) { d["services"] = {"a", 1}; })},
      {"replay not an array", with([](json& d) { d["replay"] = "YQ=="; })},
      {"replay without padding", with([](json& d) { d["replay"] = {"YQ"}; })},
      {"replay with stray bits", with([](json& d) { d["replay"] = {"YR=="}; })},
      {"input not Base64", with([](json& d) { d["input"] = "!!!!"; })},
      {"input missing", with([](json& d) { d.erase("input"); })},
      {"not JSON", "{\"format\":1"},
      {"trailing content", Handover{}.encode() + "x"},
      {"an array", "[]"},
      {"not UTF-8", "{\"format\":1,\"x\":\"\xff\"}"},
  };
  for (const auto& c : cases) EXPECT_FALSE(Handover::decode(c.text)) << c.what;

  // Keys it does not know are ignored; a session may carry any values.
  auto extra = Handover::decode(with([](json& d) {
    d["later"] = true;
    d["session"] = {{"protocolVersion", "1999-01-01"}, {"clientInfo", nullptr}, {"capabilities", {1, 2}}};
  }));
  ASSERT_TRUE(extra && extra->session);
  EXPECT_EQ(extra->session->protocol_version, "1999-01-01");
  EXPECT_EQ(extra->session->capabilities, json({1, 2}));
}

TEST(Handover, EstimateAndTextAtTheLimit) {
  Handover h;
  // 73729 bytes are 24576 full groups and one byte over, so 24577 * 4 = 98308. One byte less gives
  // 24576 * 4 = 98304, exactly the limit.
  h.input.assign(73729, 'a');
  EXPECT_EQ(h.estimate(), 98308u);
  h.input.assign(73728, 'a');
  EXPECT_EQ(h.estimate(), restart::handover_limit);
  // An estimate within the limit does not mean that the text is: the keys and the other fields
  // come on top.
  EXPECT_GT(h.encode().size(), restart::handover_limit);
  h.input.clear();
  h.replay = {"a", "abcd", ""};
  // The empty line adds no Base64 but still costs its quotes and comma, for 21 in all.
  EXPECT_EQ(h.estimate(), (4 + 3) + (8 + 3) + 3u);
}

TEST(Handover, ReceivedReadsTheVariableAndLeavesIt) {
  // The environment belongs to the whole process, so the variable is cleared first in case it was
  // inherited.
  unsetenv("QUORVANDEL_RELAY_HANDOVER");
  EXPECT_FALSE(Handover::received());
  Handover h;
  h.services = {"s"};
  setenv("QUORVANDEL_RELAY_HANDOVER", h.encode().c_str(), 1);
  EXPECT_EQ(Handover::received(), h);
  EXPECT_NE(std::getenv("QUORVANDEL_RELAY_HANDOVER"), nullptr);
  // Valid JSON without a format is refused just like an absent variable.
  setenv("QUORVANDEL_RELAY_HANDOVER", "{}", 1);
  EXPECT_FALSE(Handover::received());
}

}  // namespace
