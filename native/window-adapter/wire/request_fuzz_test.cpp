// Random and mutated bodies never crash the decoder, and whatever it answers
// keeps the id rule.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native/window-adapter/wire/request.h"
#include "codec/strict_json.h"

namespace adapter {
namespace {

// A valid body for each request kind, then one nested value with no tag that exercises the parser
// alone. Neighbouring raw strings join into one body, so the comma after each whole body is what
// separates the seeds.
const std::vector<std::string> kSeeds = {
    R"({"_tag":"List","id":1})",
    R"({"_tag":"Read","id":2,"read":{"app":"a","budget":{"chars":1,"controls":2,"text":3},"depth":null,"detail":"full",)"
    R"("find":"Save as","frame":"always","history":"w1.1","lifetime":"abcdefghijABCDEFGHIJ09",)"
    R"("region":{"height":1,"width":2,"x":-3,"y":4},"subject":"w1","visibleOnly":true,"within":"ax-1"}})",
    R"({"_tag":"Deliver","id":3,"delivery":{"account":"me","app":"a","control":"ax-1","dialog":"accept",)"
    R"("expiresAt":18446744073709551615,"foreground":true,"history":"w1.1","intent":{"set":"x\u00e9\n"},)"
    R"("lifetime":"abcdefghijABCDEFGHIJ09","memberInput":7,"place":{"at":{"height":1,"width":1,"x":5,"y":6},)"
    R"("region":{"height":9,"width":9,"x":0,"y":0}},"revision":8,"subject":"w1"}})",
    R"({"_tag":"Open","id":4,"open":{"address":"https://x/","expiresAt":5,"owner":"o"}})",
    R"({"_tag":"Exclude","id":5,"exclusions":{"apps":["a"],"domains":["d"],"hosts":[],"notFromOutside":[],"origins":["https://o"]}})",
    R"({"_tag":"Watch","id":6})",
    R"({"_tag":"Take","id":7,"take":{"expiresAt":9,"inputs":2}})",
    R"({"_tag":"PutBack","id":8,"putBack":{"back":"whole","expiresAt":9}})",
    R"({"_tag":"Recognize","id":9,"png":"iVBORw0KGgo="})",
    R"({"_tag":"Point","id":10,"point":{"app":"a","at":{"x":-5,"y":6},"expiresAt":1}})",
    R"({"_tag":"Click","id":11,"click":{"app":"a","at":{"x":2147483647,"y":-2147483648},"expiresAt":1}})",
    R"({"a":[{"b":[1,{"c":[[],{},[[{"d":null}]]]}]},2.5,-0,1e3,"x\u00e9\ud83d\ude00",true,false],"e":{}})",
};

// Pieces that tend to reach the decoder's corners when spliced in.
const std::vector<std::string> kPieces = {
    "{",  "}",  "[",   "]",    ",",     ":",     "\"",   "\\",         "\\u0000", "\\ud800", "null", "true", "-",
    "0",  "1e309", "-0", "9007199254740992", "18446744073709551616", "1.0", "\xff", "\xc3", "\xed\xa0\x80",
    "\"id\":1", "\"_tag\":\"Exclude\"", "[[[[[[[[[[[[[[[[[[[[", "]]]]]]]]]]", "\"\xc2\xa0\"", " ", "\n"};

void check(const std::string& body) {
  // The strict parse agrees with nlohmann's own wherever it gives a value,
  // and finds no syntax fault where nlohmann reads a value, except where
  // nlohmann stops at a NUL byte or skips a byte-order mark. (It may stop at
  // a repeated key before a later syntax fault.)
  const bool beyond_nlohmann = body.find('\0') != std::string::npos || body.starts_with("\xEF\xBB\xBF");
  // The decoder's own parse stops at depth 16; 512 lets the mutated nesting be compared instead of
  // refused.
  auto mine = codec::strict_json::parse(body, {.depth = 512});
  // With exceptions off, nlohmann returns a discarded value for text it refuses, so a body that
  // only the strict parser accepts fails the comparison below.
  auto theirs = nlohmann::json::parse(body, nullptr, false);
  if (const auto* value = std::get_if<nlohmann::json>(&mine)) {
    EXPECT_EQ(*value, theirs) << body;
  } else {
    // Other faults are left out because nlohmann accepts, for example, repeated keys, so its
    // verdict says nothing about them.
    if (std::get<codec::strict_json::Fault>(mine) == codec::strict_json::Fault::syntax && !beyond_nlohmann) {
      EXPECT_TRUE(theirs.is_discarded()) << body;
    }
  }
  Decoded decoded = decodeRequest(body);
  if (const auto* request = std::get_if<Request>(&decoded)) {
    EXPECT_LT(request->id, std::uint64_t{1} << 53) << body;
  } else {
    // A malformed body may carry no id, but one it does carry went through fallbackId, which drops
    // 2^53 and above.
    const auto& malformed = std::get<Malformed>(decoded);
    if (malformed.id) {
      EXPECT_LT(*malformed.id, std::uint64_t{1} << 53) << body;
    }
  }
}

TEST(RequestFuzzTest, RandomBytes) {
  // A fixed seed repeats the same bodies on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261231);
  for (int i = 0; i < 4000; ++i) {
    std::string body(random() % 48, '\0');
    for (char& c : body) c = static_cast<char>(random() % 256);
    // Half the bodies start inside a tag string, since pure noise seldom gets past the first byte.
    if (i % 2) body.insert(0, "{\"_tag\":\"");
    check(body);
  }
}

TEST(RequestFuzzTest, MutatedRequests) {
  std::mt19937_64 random(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // The seeds go through unedited too, so the comparison also covers valid bodies.
  for (const std::string& seed : kSeeds) check(seed);
  for (int i = 0; i < 12000; ++i) {
    std::string body = kSeeds[pick(kSeeds.size())];
    int edits = 1 + static_cast<int>(pick(4));
    // An edit can empty the body, and pick(0) would divide by zero, so the loop stops there.
    for (int e = 0; e < edits && !body.empty(); ++e) {
      std::size_t at = pick(body.size());
      switch (pick(6)) {
        case 0: body[at] = static_cast<char>(random() % 256); break;
        case 1: body.erase(at, 1 + pick(8)); break;
        case 2: body.insert(at, kPieces[pick(kPieces.size())]); break;
        case 3: body.resize(at); break;
        // substr makes its own copy first, so inserting into the same string is well defined.
        case 4: body.insert(at, body.substr(pick(body.size()), 1 + pick(20))); break;
        // The 21 characters are ones that JSON numbers and structure use; pick(21) cannot reach
        // the terminating NUL.
        case 5: body[at] = "0123456789-.eE\"{}[],:"[pick(21)]; break;
      }
    }
    check(body);
  }
}

}  // namespace
}  // namespace adapter
