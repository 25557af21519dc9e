/*
 * Holds decodeRequest to its two outcomes: a Request equal to the expected one, or a Malformed
 * that still carries whatever id and Exclude mark could be read. Tables of valid bodies come from
 * kinds and sweptKinds, and the tests break them one rule at a time, mostly by editing a json
 * value and dumping it to text. Faults that a json object cannot hold, such as a repeated key, are
 * written straight into the text. The last tests cover listChange, which acts on the decoded
 * result, the key and clock helpers, and the read limits.
 */
#include "native/window-adapter/wire/request.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/window-adapter/wire/read_limits.h"

namespace adapter {
namespace {

using nlohmann::json;

// Used in failure messages only. The payload shows as its position in the variant, so a Read with
// id 2 prints as request #1 id=2, and two requests that differ just inside the payload print
// alike.
std::string describe(const Decoded& decoded) {
  if (const auto* m = std::get_if<Malformed>(&decoded))
    return "malformed id=" + (m->id ? std::to_string(*m->id) : std::string("none")) +
           " exclude=" + (m->exclude ? "true" : "false");
  const auto& r = std::get<Request>(decoded);
  return "request #" + std::to_string(r.payload.index()) + " id=" + std::to_string(r.id);
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Twenty-two letters and digits, the exact length isLifetime asks for, so the tests can break it
// by dropping or adding a single character.
const std::string kLifetime = "abcdefghijABCDEFGHIJ09";

// Pairs a valid body with the Request it must decode to. The id stands in both and has to agree,
// because the envelope test takes the id it expects back from expected.
struct Kind {
  std::string tag;
  std::string payloadKey;  // "" when the request has none
  json body;
  Request expected;
};

// One valid request for each alternative of Request::Payload, with optional keys left out. The
// envelope and payload tests both start from these bodies, so a change here shifts what their rows
// are testing.
std::vector<Kind> kinds() {
  ReadRequest read;
  read.app = "com.example.mail";
  read.budget = {100, 10, 5};
  read.detail = Detail::full;
  read.subject = "w0123456789";

  // foreground and memberInput are not set here although the body sends false and 0, so the
  // equality check relies on the Delivery defaults being those values.
  Delivery delivery;
  delivery.app = "com.example.mail";
  delivery.control = "ax-12";
  delivery.expiresAt = 1700000000000;
  delivery.history = "w1.2";
  delivery.intent = Intent::of(Intent::Kind::press);
  delivery.revision = 4;
  delivery.subject = "w1";

  // json::array() is spelled out because a bare {} would not become an array, and the decoder
  // wants a list under each of the five keys.
  json exclusions = {{"apps", {"com.a"}}, {"domains", json::array()}, {"hosts", {"h.example"}},
                     {"notFromOutside", json::array()}, {"origins", json::array()}};
  json pointer = {{"app", "com.b"}, {"at", {{"x", -5}, {"y", 6}}}, {"expiresAt", 11}};
  // The decoded form is flat, in the order app, x, y, expiresAt, while the JSON nests x and y
  // under at. Point and Click share both the body and this value and differ in the tag and payload
  // key.
  PointerRequest pointed{"com.b", -5, 6, 11};
  return {
      {"List", "", {{"_tag", "List"}, {"id", 1}}, {1, Request::List{}}},
      {"Read", "read",
       {{"_tag", "Read"},
        {"id", 2},
        {"read",
         {{"app", "com.example.mail"},
          {"budget", {{"chars", 100}, {"controls", 10}, {"text", 5}}},
          {"detail", "full"},
          {"subject", "w0123456789"}}}},
       {2, Request::Read{read}}},
      {"Deliver", "delivery",
       {{"_tag", "Deliver"},
        {"id", 3},
        {"delivery",
         {{"app", "com.example.mail"},
          {"control", "ax-12"},
          {"expiresAt", 1700000000000},
          {"foreground", false},
          {"history", "w1.2"},
          {"intent", "press"},
          {"memberInput", 0},
          {"revision", 4},
          {"subject", "w1"}}}},
       {3, Request::Deliver{delivery}}},
      {"Open", "open",
       {{"_tag", "Open"}, {"id", 4}, {"open", {{"address", "https://x.example/"}, {"expiresAt", 5}, {"owner", "o"}}}},
       {4, Request::Open{}}},
      {"Exclude", "exclusions",
       {{"_tag", "Exclude"}, {"id", 5}, {"exclusions", exclusions}},
       {5, Request::Exclude{Exclusions{{"com.a"}, {}, {"h.example"}, {}, {}}}}},
      {"Watch", "", {{"_tag", "Watch"}, {"id", 6}}, {6, Request::Watch{}}},
      {"Take", "take", {{"_tag", "Take"}, {"id", 7}, {"take", {{"expiresAt", 9}, {"inputs", 2}}}},
       {7, Request::Take{{9, 2}}}},
      {"PutBack", "putBack", {{"_tag", "PutBack"}, {"id", 8}, {"putBack", {{"back", "unsent"}, {"expiresAt", 9}}}},
       {8, Request::PutBack{{PutBackMode::unsent, 9}}}},
      {"Recognize", "png", {{"_tag", "Recognize"}, {"id", 9}, {"png", "iVBORw0K"}}, {9, Request::Recognize{"iVBORw0K"}}},
      {"Point", "point", {{"_tag", "Point"}, {"id", 10}, {"point", pointer}}, {10, Request::Point{pointed}}},
      {"Click", "click", {{"_tag", "Click"}, {"id", 11}, {"click", pointer}}, {11, Request::Click{pointed}}},
  };
}

TEST(RequestTest, EveryKindDecodes) {
  for (const Kind& k : kinds()) {
    Decoded decoded = decodeRequest(k.body.dump());
    EXPECT_EQ(decoded, Decoded{k.expected}) << k.tag << ": " << describe(decoded);
  }
}

// The envelope rules, broken one at a time for every kind.
TEST(RequestTest, EnvelopeFaultsKeepWhatCanBeRead) {
  for (const Kind& k : kinds()) {
    const std::uint64_t id = k.expected.id;
    // A broken Exclude request must keep its mark while the tag can be read, since listChange
    // turns the mark into a revoke. The rows that damage the tag or add trailing content spell out
    // their own result.
    const bool exclude = k.tag == "Exclude";
    auto malformed = [&](std::optional<std::uint64_t> withId) { return Decoded{Malformed{withId, exclude}}; };
    struct Case {
      std::string what;
      std::string body;
      Decoded expected;
    };
    std::vector<Case> cases;
    auto edit = [&](std::string what, auto change, Decoded expected) {
      json body = k.body;
      change(body);
      cases.push_back({std::move(what), body.dump(), std::move(expected)});
    };
    edit("extra key", [](json& b) { b["extra"] = 1; }, malformed(id));
    edit("no id", [](json& b) { b.erase("id"); }, malformed(std::nullopt));
    // Without a readable tag even an Exclude request loses its mark, but fallback still reads the
    // id on its own.
    edit("no tag", [](json& b) { b.erase("_tag"); }, Decoded{Malformed{id, false}});
    edit("tag in lower case", [&](json& b) {
      std::string lower = k.tag;
      // Tags match by exact case: Exclude becomes exclude, which is neither a known tag nor the
      // word that sets the mark.
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      b["_tag"] = lower;
    },
         Decoded{Malformed{id, false}});
    edit("tag not a string", [](json& b) { b["_tag"] = 3; }, Decoded{Malformed{id, false}});
    // 2^53 - 1 is the last id below the limit, so this row must decode. The expected value is
    // built in place by copying the kind's request and changing its id.
    edit("largest id", [](json& b) { b["id"] = 9007199254740991ull; },
         [&] {
           Request r = k.expected;
           r.id = 9007199254740991ull;
           return Decoded{r};
         }());
    edit("id of 2^53", [](json& b) { b["id"] = 9007199254740992ull; }, malformed(std::nullopt));
    // fallbackId asks for more than -1, so -1 is refused before the cast to an unsigned type.
    edit("id -1", [](json& b) { b["id"] = -1; }, malformed(std::nullopt));
    edit("id true", [](json& b) { b["id"] = true; }, malformed(std::nullopt));
    edit("id a string", [](json& b) { b["id"] = "1"; }, malformed(std::nullopt));
    edit("id null", [](json& b) { b["id"] = nullptr; }, malformed(std::nullopt));
    edit("id 1.5", [](json& b) { b["id"] = 1.5; }, malformed(std::nullopt));
    // A whole number written as a float is no integer here, yet the answer can use it.
    edit("id 5.0", [](json& b) { b["id"] = 5.0; }, malformed(5));
    // List and Watch have no payload key, so there is nothing to remove or replace.
    if (!k.payloadKey.empty()) {
      edit("no payload", [&](json& b) { b.erase(k.payloadKey); }, malformed(id));
      edit("null payload", [&](json& b) { b[k.payloadKey] = nullptr; }, malformed(id));
      edit("payload an array", [&](json& b) { b[k.payloadKey] = json::array(); }, malformed(id));
    }
    std::string text = k.body.dump();
    // A json object keeps one value per key, so the second id is added to the text by cutting the
    // closing brace. The strict parser refuses it, and lenient keeps the id because both copies
    // agree.
    cases.push_back({"id repeated", text.substr(0, text.size() - 1) + ",\"id\":" + std::to_string(id) + "}",
                     malformed(id)});
    std::string exponent = k.body.dump();
    // Skips the five characters of "id": and rewrites 2 as 2e0, relying on dump to put no space
    // after the colon. That reads as a floating number, which the strict rule refuses, while
    // fallbackId accepts it as whole.
    exponent.replace(exponent.find("\"id\":") + 5, std::to_string(id).size(), std::to_string(id) + "e0");
    cases.push_back({"id with exponent", exponent, malformed(id)});
    // Text after the object makes lenient give up with an empty Malformed, so here the Exclude
    // mark goes too.
    cases.push_back({"trailing content", text + " {}", Decoded{Malformed{}}});
    for (const Case& c : cases) {
      Decoded decoded = decodeRequest(c.body);
      EXPECT_EQ(decoded, c.expected) << k.tag << ", " << c.what << ": " << describe(decoded) << "\n" << c.body;
    }
  }
}

TEST(RequestTest, BodiesThatAreNoRequestObject) {
  // Nothing can be kept from these: some are valid JSON but no object, others are no JSON at all,
  // including a stray 0xff byte inside a string and a leading byte-order mark.
  const std::string bodies[] = {"",       "null",  "5",    "[]", R"([{"_tag":"List","id":1}])", "{",
                                "\"x\"", "{\"_tag\":\"List\",\"id\":1,\"t\":\"\xff\"}", "  ", "\xef\xbb\xbf{}"};
  for (const std::string& body : bodies) EXPECT_EQ(decodeRequest(body), Decoded{Malformed{}}) << body;
  // This one parses, so fallback sees the tag and keeps the mark although there is no id.
  EXPECT_EQ(decodeRequest(R"({"_tag":"Exclude"})"), Decoded{(Malformed{std::nullopt, true})});
  // An unpaired surrogate escape, which other writers produce, still leaves
  // the tag and id readable, so an exclusions request fails closed.
  const std::pair<std::string, Malformed> surrogates[] = {
      {R"({"_tag":"Exclude","id":2,"exclusions":{"apps":["\ud800"]}})", {2, true}},
      {R"({"_tag":"Exclude","id":2,"exclusions":{"apps":["a\uDC00b"]}})", {2, true}},
      {R"({"_tag":"List","id":6,"x":"\ud83d\ude00\ud800"})", {6, false}},
      {R"({"_tag":"List","id":6,"x":"\\ud800\u12"})", {}},
      // Whatever fault the strict reading met first, the surrogate is mended.
      {R"({"_tag":"Exclude","id":1,"id":1,"x":"\ud800"})", {1, true}},
      {R"({"_tag":"Exclude","id":1,"x":)" + repeat("[", 17) + repeat("]", 17) + R"(,"y":"\ud800"})", {1, true}},
      // A number beyond a double is still a number there.
      {R"({"_tag":"Exclude","id":4,"exclusions":{"apps":[1e999]}})", {4, true}},
      {R"({"_tag":"List","id":4,"x":1e309})", {4, false}},
      {R"({"_tag":"Read","id":5,"read":{"budget":-1e999}})", {5, false}},
      {R"({"_tag":"Exclude","id":1e999})", {std::nullopt, true}},
      {R"({"_tag":"Exclude","id":7,"id":7,"x":1e400})", {7, true}},
      // Nothing after a NUL is ignored, by either reading.
      {std::string(R"({"_tag":"Exclude","id":1,"exclusions":{"apps":[],"hosts":[]}})") + std::string("\0junk", 5), {}},
  };
  for (const auto& [body, expected] : surrogates) EXPECT_EQ(decodeRequest(body), Decoded{expected}) << body;
  // Junk nested deeper than any request still leaves the id readable.
  std::string deep = R"({"_tag":"List","id":3,"x":)" + repeat("[", 100) + repeat("]", 100) + "}";
  // 100 levels are beyond the strict 16 but within the lenient 512, so the second reading reaches
  // the id.
  EXPECT_EQ(decodeRequest(deep), Decoded{(Malformed{3, false})});
  std::string deeper = R"({"_tag":"Exclude","id":3,"x":)" + repeat("[", 100000) + repeat("]", 100000) + "}";
  // 100,000 levels pass the lenient limit too, and a refused second reading reports nothing, not
  // even the Exclude tag it had already met.
  EXPECT_EQ(decodeRequest(deeper), Decoded{Malformed{}});
  // 16 MiB of opening brackets must come back as a plain refusal. The strict reading is capped at
  // 16 levels and the lenient one looks for an object at the start, so neither descends through
  // them all.
  EXPECT_EQ(decodeRequest(std::string(16 << 20, '[')), Decoded{Malformed{}});
  // Brackets inside strings are text, not nesting.
  std::string quoted = R"({"_tag":"Recognize","id":4,"png":")" + repeat("[{\\\"", 1000) + R"("})";
  // The escaped quotes decode to plain ones, so the expected text has no backslashes. The
  // parentheses around Request{...} keep its commas from splitting the macro's arguments.
  EXPECT_EQ(decodeRequest(quoted), Decoded{(Request{4, Request::Recognize{repeat("[{\"", 1000)}})});
  // Repeated keys: any "Exclude" tag fails closed, and an id counts only when
  // every copy agrees. Keys below the top level are not the envelope's.
  const std::pair<std::string, Malformed> repeated[] = {
      {R"({"_tag":"Exclude","_tag":"List","id":1})", {1, true}},
      {R"({"_tag":"List","_tag":"Exclude","id":1})", {1, true}},
      {R"({"_tag":"List","id":1,"id":2})", {std::nullopt, false}},
      {R"({"_tag":"List","id":1,"id":"1"})", {std::nullopt, false}},
      {R"({"_tag":"List","id":[1],"id":1})", {std::nullopt, false}},
      {R"({"_tag":"List","id":1,"id":1.0})", {1, false}},
      {R"({"_tag":"Take","id":7,"take":{"id":9,"id":9,"_tag":"Exclude"}})", {7, false}},
      {R"({"_tag":"List","id":1,"id":1} x)", {std::nullopt, false}},
      {R"([{"_tag":"Exclude","_tag":"Exclude","id":1}])", {std::nullopt, false}},
  };
  // An id of 1 and one of 1.0 agree because both pass through fallbackId, whereas [1] marks the id
  // unusable and a later 1 cannot restore it. In the Take row the inner ids and tag are skipped as
  // part of the payload, so id 7 stands.
  for (const auto& [text, expected] : repeated) EXPECT_EQ(decodeRequest(text), Decoded{expected}) << text;
  // A repeated key inside a payload makes it malformed too.
  EXPECT_EQ(decodeRequest(R"({"_tag":"Take","id":7,"take":{"expiresAt":9,"inputs":2,"inputs":2}})"),
            Decoded{(Malformed{7, false})});
}

// Payload rules, broken one at a time: each edit sets (or with `remove`,
// deletes) the value at a JSON pointer of the kind's valid body.
struct Edit {
  // A JSON pointer such as /read/budget/text. Assigning through it creates a key that is not there
  // yet, which is how optional and unknown keys are added.
  std::string pointer;
  json value;
  // With this set, value is not used; the rows give "" just to reach the third field.
  bool remove = false;
};

struct PayloadCase {
  std::string tag;
  std::vector<Edit> edits;
  // False also promises that the id and the Exclude mark survive, not merely that decoding fails.
  bool decodes;
};

std::vector<PayloadCase> payloadCases() {
  const json rect = {{"height", 1}, {"width", 2}, {"x", 3}, {"y", 4}};
  auto rectWith = [&](const char* key, json value) {
    json r = rect;
    r[key] = std::move(value);
    return r;
  };
  json rectMissing = rect;
  rectMissing.erase("y");
  json rectExtra = rectWith("z", 0);
  const json place = {{"at", rect}, {"region", rect}};
  const std::string e200 = repeat("\xc3\xa9", 200);  // 200 scalars, 400 bytes
  // Limits come as a passing and a failing row: depth passes at 64 and fails at 65, a region's x
  // passes at -2147483648 and fails at 2147483648, and a budget's text passes at 2^63 - 1 and
  // fails at 2^63. Null is accepted for find, depth, region and place and refused for the other
  // keys tried, and a whole number written as 3.0 is no integer.
  return {
      {"Read", {{"/read/depth", 64}}, true},
      {"Read", {{"/read/depth", 1}}, true},
      {"Read", {{"/read/depth", 0}}, false},
      {"Read", {{"/read/depth", 65}}, false},
      {"Read", {{"/read/depth", 3.0}}, false},
      {"Read", {{"/read/depth", "3"}}, false},
      {"Read", {{"/read/depth", nullptr}}, true},
      {"Read", {{"/read/find", "Save"}}, true},
      {"Read", {{"/read/find", "Save"}, {"/read/depth", 2}}, false},
      {"Read", {{"/read/find", "Save"}, {"/read/depth", nullptr}}, true},
      {"Read", {{"/read/find", nullptr}, {"/read/depth", 2}}, true},
      {"Read", {{"/read/find", e200}}, true},
      {"Read", {{"/read/find", e200 + "a"}}, false},
      {"Read", {{"/read/find", repeat("\xf0\x9f\x98\x80", 200)}}, true},  // 800 bytes
      {"Read", {{"/read/find", repeat("\xf0\x9f\x98\x80", 201)}}, false},
      {"Read", {{"/read/find", ""}}, false},
      {"Read", {{"/read/find", "   \t\n"}}, false},
      {"Read", {{"/read/find", "\xc2\xa0\xe3\x80\x80"}}, false},  // NBSP and ideographic space
      {"Read", {{"/read/find", " x "}}, true},
      {"Read", {{"/read/find", 5}}, false},
      {"Read", {{"/read/frame", "if-drawn"}}, true},
      {"Read", {{"/read/frame", "always"}}, true},
      {"Read", {{"/read/frame", "never"}}, false},
      {"Read", {{"/read/frame", nullptr}}, false},
      {"Read", {{"/read/visibleOnly", true}}, true},
      {"Read", {{"/read/visibleOnly", false}}, false},
      {"Read", {{"/read/visibleOnly", nullptr}}, false},
      {"Read", {{"/read/visibleOnly", 1}}, false},
      {"Read", {{"/read/region", rect}}, true},
      {"Read", {{"/read/region", nullptr}}, true},
      {"Read", {{"/read/region", rectMissing}}, false},
      {"Read", {{"/read/region", rectExtra}}, false},
      {"Read", {{"/read/region", rectWith("width", -1)}}, false},
      {"Read", {{"/read/region", rectWith("width", 4294967296ull)}}, false},
      {"Read", {{"/read/region", rectWith("height", 4294967295ull)}}, true},
      {"Read", {{"/read/region", rectWith("x", 2147483648ull)}}, false},
      {"Read", {{"/read/region", rectWith("x", -2147483648ll)}}, true},
      {"Read", {{"/read/region", rectWith("y", -2147483649ll)}}, false},
      {"Read", {{"/read/region", rectWith("y", 1.0)}}, false},
      {"Read", {{"/read/region", rectWith("y", nullptr)}}, false},
      {"Read", {{"/read/subject", repeat("a", 128)}}, true},
      {"Read", {{"/read/subject", repeat("a", 129)}}, false},
      {"Read", {{"/read/subject", ""}}, false},
      {"Read", {{"/read/subject", "w 1"}}, false},
      {"Read", {{"/read/subject", "w\xc3\xa9"}}, false},
      {"Read", {{"/read/subject", "aZ09-.:_"}}, true},
      {"Read", {{"/read/subject", nullptr}}, false},
      {"Read", {{"/read/subject", "", true}}, false},
      {"Read", {{"/read/history", repeat("h", 64)}}, true},
      {"Read", {{"/read/history", repeat("h", 65)}}, false},
      {"Read", {{"/read/history", "w1/2"}}, false},
      {"Read", {{"/read/history", nullptr}}, false},
      {"Read", {{"/read/within", "ax-4"}}, true},
      {"Read", {{"/read/within", nullptr}}, false},
      {"Read", {{"/read/within", ""}}, false},
      {"Read", {{"/read/lifetime", kLifetime}}, true},
      {"Read", {{"/read/lifetime", kLifetime.substr(1)}}, false},
      {"Read", {{"/read/lifetime", kLifetime + "a"}}, false},
      {"Read", {{"/read/lifetime", "abcdefghijABCDEFGHIJ0-"}}, false},
      {"Read", {{"/read/lifetime", nullptr}}, false},
      {"Read", {{"/read/budget", {{"chars", 0}, {"controls", 0}, {"text", 0}}}}, true},
      {"Read", {{"/read/budget/chars", -1}}, false},
      {"Read", {{"/read/budget/text", 9223372036854775807ll}}, true},
      {"Read", {{"/read/budget/text", 9223372036854775808ull}}, false},
      {"Read", {{"/read/budget/controls", "", true}}, false},
      {"Read", {{"/read/budget/pages", 1}}, false},
      {"Read", {{"/read/budget", nullptr}}, false},
      {"Read", {{"/read/detail", "outline"}}, true},
      {"Read", {{"/read/detail", "Full"}}, false},
      {"Read", {{"/read/detail", "", true}}, false},
      {"Read", {{"/read/app", ""}}, true},
      {"Read", {{"/read/app", 5}}, false},
      {"Read", {{"/read/app", nullptr}}, false},
      {"Read", {{"/read/pages", 1}}, false},
      {"Deliver", {{"/delivery/intent", "expand"}}, true},
      {"Deliver", {{"/delivery/intent", "Press"}}, false},
      {"Deliver", {{"/delivery/intent", "set"}}, false},
      {"Deliver", {{"/delivery/intent", {{"set", ""}}}}, true},
      {"Deliver", {{"/delivery/intent", {{"set", repeat("\xc3\xa9", 10000)}}}}, true},
      {"Deliver", {{"/delivery/intent", {{"set", repeat("\xc3\xa9", 10001)}}}}, false},
      {"Deliver", {{"/delivery/intent", {{"open", repeat("/", 2048)}}}}, true},
      {"Deliver", {{"/delivery/intent", {{"open", repeat("/", 2049)}}}}, false},
      // Text limits count scalars: 2,048 two-byte scalars are 4,096 bytes.
      {"Deliver", {{"/delivery/intent", {{"open", repeat("\xc3\xa9", 2048)}}}}, true},
      {"Deliver", {{"/delivery/intent", {{"open", repeat("\xc3\xa9", 2049)}}}}, false},
      {"Deliver", {{"/delivery/intent", {{"open", "a"}, {"set", "b"}}}}, false},
      {"Deliver", {{"/delivery/intent", json::object()}}, false},
      {"Deliver", {{"/delivery/intent", {{"set", 5}}}}, false},
      {"Deliver", {{"/delivery/intent", {{"set", nullptr}}}}, false},
      {"Deliver", {{"/delivery/intent", {{"press", ""}}}}, false},
      {"Deliver", {{"/delivery/intent", nullptr}}, false},
      {"Deliver", {{"/delivery/dialog", "accept"}}, true},
      {"Deliver", {{"/delivery/dialog", "later"}}, false},
      {"Deliver", {{"/delivery/dialog", nullptr}}, false},
      {"Deliver", {{"/delivery/place", place}}, true},
      {"Deliver", {{"/delivery/place", nullptr}}, true},
      {"Deliver", {{"/delivery/place", {{"at", rect}}}}, false},
      {"Deliver", {{"/delivery/place", {{"at", rect}, {"region", rectMissing}}}}, false},
      {"Deliver", {{"/delivery/place/region", "", true}}, false},
      {"Deliver", {{"/delivery/expiresAt", 18446744073709551615ull}}, true},
      {"Deliver", {{"/delivery/expiresAt", 18446744073709551616.0}}, false},
      {"Deliver", {{"/delivery/expiresAt", -1}}, false},
      {"Deliver", {{"/delivery/memberInput", 1.5}}, false},
      {"Deliver", {{"/delivery/revision", "", true}}, false},
      {"Deliver", {{"/delivery/foreground", "true"}}, false},
      {"Deliver", {{"/delivery/foreground", nullptr}}, false},
      {"Deliver", {{"/delivery/control", repeat("c", 65)}}, false},
      {"Deliver", {{"/delivery/history", "", true}}, false},
      {"Deliver", {{"/delivery/account", "me@example.com"}}, true},
      {"Deliver", {{"/delivery/account", nullptr}}, false},
      {"Deliver", {{"/delivery/lifetime", kLifetime}}, true},
      {"Deliver", {{"/delivery/lifetime", "short"}}, false},
      {"Deliver", {{"/delivery/subject", repeat("s", 129)}}, false},
      {"Open", {{"/open/owner", "", true}}, false},
      {"Open", {{"/open/address", 1}}, false},
      {"Open", {{"/open/expiresAt", -3}}, false},
      {"Open", {{"/open/extra", 1}}, false},
      {"Exclude", {{"/exclusions/apps", {1}}}, false},
      {"Exclude", {{"/exclusions/apps", {nullptr}}}, false},
      {"Exclude", {{"/exclusions/hosts", "h.example"}}, false},
      {"Exclude", {{"/exclusions/origins", "", true}}, false},
      {"Exclude", {{"/exclusions/notFromOutside", nullptr}}, false},
      {"Exclude", {{"/exclusions/sites", json::array()}}, false},
      {"Take", {{"/take/inputs", "", true}}, false},
      {"Take", {{"/take/extra", 0}}, false},
      {"Take", {{"/take/inputs", -1}}, false},
      {"PutBack", {{"/putBack/back", "nothing"}}, true},
      {"PutBack", {{"/putBack/back", "all"}}, false},
      {"PutBack", {{"/putBack/expiresAt", "", true}}, false},
      {"Recognize", {{"/png", 5}}, false},
      {"Recognize", {{"/png", ""}}, true},
      {"Point", {{"/point/at/z", 0}}, false},
      {"Point", {{"/point/at/x", 2147483648ull}}, false},
      {"Point", {{"/point/at/x", -2147483648ll}}, true},
      {"Point", {{"/point/at/y", "", true}}, false},
      {"Point", {{"/point/at", nullptr}}, false},
      {"Point", {{"/point/x", 1}}, false},
      {"Click", {{"/click/at/z", 0}}, false},
      {"Click", {{"/click/at/x", 2147483648ull}}, false},
      {"Click", {{"/click/app", nullptr}}, false},
      {"Click", {{"/click/expiresAt", "", true}}, false},
  };
}

TEST(RequestTest, PayloadRulesBrokenOneAtATime) {
  std::vector<Kind> all = kinds();
  for (const PayloadCase& c : payloadCases()) {
    const Kind* kind = nullptr;
    for (const Kind& k : all)
      if (k.tag == c.tag) kind = &k;
    // A tag in the table that kinds does not have must stop the test here, before the null pointer
    // is used.
    ASSERT_NE(kind, nullptr) << c.tag;
    json body = kind->body;
    // The shared Deliver body has no place, so one is put in to give the row that removes
    // place/region something to remove.
    if (c.tag == "Deliver") body["delivery"]["place"] = {{"at", {{"height", 1}, {"width", 1}, {"x", 0}, {"y", 0}}},
                                                         {"region", {{"height", 1}, {"width", 1}, {"x", 0}, {"y", 0}}}};
    std::string what;
    for (const Edit& e : c.edits) {
      json::json_pointer pointer(e.pointer);
      if (e.remove)
        body[pointer.parent_pointer()].erase(pointer.back());
      else
        body[pointer] = e.value;
      what += e.pointer + (e.remove ? " removed " : " = " + e.value.dump().substr(0, 40)) + " ";
    }
    Decoded decoded = decodeRequest(body.dump());
    if (c.decodes) {
      EXPECT_TRUE(std::holds_alternative<Request>(decoded)) << c.tag << " " << what << describe(decoded);
    } else {
      // Each edited body is still well-formed JSON with its tag and id intact, so the looser
      // reading must recover both.
      Decoded expected = Malformed{kind->expected.id, c.tag == "Exclude"};
      EXPECT_EQ(decoded, expected) << c.tag << " " << what << describe(decoded);
    }
  }
}

// Every key of every object of every kind, by the presence its table gives it:
// left out, null, of the wrong kind, repeated, and beside an unknown key.
enum class Presence { required, optional, optionalOrNull };

// A valid body together with a map of its objects, so that the sweep can break each listed key
// without knowing what it means.
struct Swept {
  std::string tag;
  json body;  // every optional key given
  // Each entry is an object's JSON pointer, "" for the envelope, with its keys and what each may
  // be. A key listed here must be in body, since repeating it looks up its value.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, Presence>>>> objects;
};

std::vector<Swept> sweptKinds() {
  using P = Presence;
  const json rect = {{"height", 1}, {"width", 2}, {"x", -3}, {"y", 4}};
  const std::vector<std::pair<std::string, Presence>> rectKeys = {
      {"height", P::required}, {"width", P::required}, {"x", P::required}, {"y", P::required}};
  auto envelope = [](std::string key) {
    std::vector<std::pair<std::string, Presence>> keys = {{"_tag", P::required}, {"id", P::required}};
    if (!key.empty()) keys.push_back({std::move(key), P::required});
    return keys;
  };
  const std::vector<std::pair<std::string, Presence>> readKeys = {
      {"app", P::required},    {"budget", P::required},      {"depth", P::optionalOrNull},
      {"detail", P::required}, {"find", P::optionalOrNull},  {"frame", P::optional},
      {"history", P::optional}, {"lifetime", P::optional},   {"region", P::optionalOrNull},
      {"subject", P::required}, {"visibleOnly", P::optional}, {"within", P::optional}};
  json read = {{"app", "com.a"},
               {"budget", {{"chars", 1}, {"controls", 2}, {"text", 3}}},
               {"detail", "full"},
               {"frame", "always"},
               {"history", "w1.1"},
               {"lifetime", kLifetime},
               {"region", rect},
               {"subject", "w1"},
               {"visibleOnly", true},
               {"within", "ax-1"}};
  // find and depth cannot both hold a value, so no single body can carry them all. One body sweeps
  // depth and the other sweeps find.
  json byDepth = read, byFind = read;
  byDepth["depth"] = 3;
  byFind["find"] = "Save";
  byFind["depth"] = nullptr;
  auto readObjects = [&](const json& payload) {
    std::vector<std::pair<std::string, Presence>> present;
    // Leaves out the key a body lacks: withRepeatedKey reads the value with at(), which throws on
    // a missing key.
    for (const auto& key : readKeys)
      if (payload.contains(key.first)) present.push_back(key);
    return std::vector<std::pair<std::string, std::vector<std::pair<std::string, Presence>>>>{
        {"", envelope("read")},
        {"/read", present},
        {"/read/budget", {{"chars", P::required}, {"controls", P::required}, {"text", P::required}}},
        {"/read/region", rectKeys}};
  };
  json pointer = {{"app", "com.b"}, {"at", {{"x", -5}, {"y", 6}}}, {"expiresAt", 11}};
  auto pointerObjects = [&](const std::string& key) {
    return std::vector<std::pair<std::string, std::vector<std::pair<std::string, Presence>>>>{
        {"", envelope(key)},
        {"/" + key, {{"app", P::required}, {"at", P::required}, {"expiresAt", P::required}}},
        {"/" + key + "/at", {{"x", P::required}, {"y", P::required}}}};
  };
  // Deliver uses the object form of intent rather than a word such as press, which gives the sweep
  // one more object with a key to break.
  return {
      {"List", {{"_tag", "List"}, {"id", 1}}, {{"", envelope("")}}},
      {"Watch", {{"_tag", "Watch"}, {"id", 6}}, {{"", envelope("")}}},
      {"Read", {{"_tag", "Read"}, {"id", 2}, {"read", byDepth}}, readObjects(byDepth)},
      {"Read", {{"_tag", "Read"}, {"id", 2}, {"read", byFind}}, readObjects(byFind)},
      {"Deliver",
       {{"_tag", "Deliver"},
        {"id", 3},
        {"delivery",
         {{"account", "me"},
          {"app", "com.a"},
          {"control", "ax-1"},
          {"dialog", "accept"},
          {"expiresAt", 5},
          {"foreground", false},
          {"history", "w1.1"},
          {"intent", {{"set", "x"}}},
          {"lifetime", kLifetime},
          {"memberInput", 0},
          {"place", {{"at", rect}, {"region", rect}}},
          {"revision", 4},
          {"subject", "w1"}}}},
       {{"", envelope("delivery")},
        {"/delivery",
         {{"account", P::optional},
          {"app", P::required},
          {"control", P::required},
          {"dialog", P::optional},
          {"expiresAt", P::required},
          {"foreground", P::required},
          {"history", P::required},
          {"intent", P::required},
          {"lifetime", P::optional},
          {"memberInput", P::required},
          {"place", P::optionalOrNull},
          {"revision", P::required},
          {"subject", P::required}}},
        {"/delivery/intent", {{"set", P::required}}},
        {"/delivery/place", {{"at", P::required}, {"region", P::required}}},
        {"/delivery/place/at", rectKeys},
        {"/delivery/place/region", rectKeys}}},
      {"Open",
       {{"_tag", "Open"}, {"id", 4}, {"open", {{"address", "https://x/"}, {"expiresAt", 5}, {"owner", "o"}}}},
       {{"", envelope("open")},
        {"/open", {{"address", P::required}, {"expiresAt", P::required}, {"owner", P::required}}}}},
      {"Exclude",
       {{"_tag", "Exclude"},
        {"id", 5},
        {"exclusions",
         {{"apps", {"a"}}, {"domains", {"d"}}, {"hosts", {"h"}}, {"notFromOutside", {"n"}}, {"origins", {"o"}}}}},
       {{"", envelope("exclusions")},
        {"/exclusions",
         {{"apps", P::required},
          {"domains", P::required},
          {"hosts", P::required},
          {"notFromOutside", P::required},
          {"origins", P::required}}}}},
      {"Take",
       {{"_tag", "Take"}, {"id", 7}, {"take", {{"expiresAt", 9}, {"inputs", 2}}}},
       {{"", envelope("take")}, {"/take", {{"expiresAt", P::required}, {"inputs", P::required}}}}},
      {"PutBack",
       {{"_tag", "PutBack"}, {"id", 8}, {"putBack", {{"back", "whole"}, {"expiresAt", 9}}}},
       {{"", envelope("putBack")}, {"/putBack", {{"back", P::required}, {"expiresAt", P::required}}}}},
      {"Recognize", {{"_tag", "Recognize"}, {"id", 9}, {"png", "iVBORw0K"}}, {{"", envelope("png")}}},
      {"Point", {{"_tag", "Point"}, {"id", 10}, {"point", pointer}}, pointerObjects("point")},
      {"Click", {{"_tag", "Click"}, {"id", 11}, {"click", pointer}}, pointerObjects("click")},
  };
}

// The JSON text of `value` with the member `key` of the object at `target` written twice.
std::string withRepeatedKey(const json& value, const std::string& here, const std::string& target,
                            const std::string& key) {
  // Writes the text by hand because a json object cannot hold a key twice. With target /take and
  // key inputs, the Take body ends in "take":{"expiresAt":9,"inputs":2,"inputs":2}}.
  if (value.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i)
      out += (i ? "," : "") + withRepeatedKey(value[i], here + "/" + std::to_string(i), target, key);
    return out + "]";
  }
  if (!value.is_object()) return value.dump();
  std::string out = "{";
  bool first = true;
  for (const auto& [name, member] : value.items()) {
    // here grows into the path of the member being written. Names are joined without JSON pointer
    // escaping, so target matches only for keys without / or ~, as the swept ones are.
    out += (first ? "" : ",") + json(name).dump() + ":" + withRepeatedKey(member, here + "/" + name, target, key);
    first = false;
  }
  // The copy goes last and has the same value, so a repeated id still agrees with itself and
  // lenient can keep it.
  if (here == target) out += "," + json(key).dump() + ":" + value.at(key).dump();
  return out + "}";
}

TEST(RequestTest, EveryKeyOfEveryObjectBrokenInTurn) {
  for (const Swept& kind : sweptKinds()) {
    const std::uint64_t id = kind.body["id"].get<std::uint64_t>();
    const bool exclude = kind.tag == "Exclude";
    // Without this a body that was malformed from the start would pass the checks that expect a
    // refusal, and for the wrong reason.
    ASSERT_TRUE(std::holds_alternative<Request>(decodeRequest(kind.body.dump()))) << kind.body.dump();
    auto check = [&](const std::string& what, const std::string& text, bool decodes, const std::string& key,
                     bool atTop) {
      Decoded decoded = decodeRequest(text);
      if (decodes) {
        EXPECT_TRUE(std::holds_alternative<Request>(decoded)) << kind.tag << " " << what << ": " << text;
        return;
      }
      // What the envelope itself loses when its own key is the broken one.
      bool idLost = atTop && key == "id" && what != "repeated";
      // Two equal copies of the tag leave the mark readable, while a missing, null or numeric one
      // does not. For kinds other than Exclude the mark is false either way.
      bool tagLost = atTop && key == "_tag" && what != "repeated";
      Decoded expected = Malformed{idLost ? std::nullopt : std::optional<std::uint64_t>(id), exclude && !tagLost};
      EXPECT_EQ(decoded, expected) << kind.tag << " " << what << ": " << describe(decoded) << "\n" << text;
    };
    for (const auto& [path, keys] : kind.objects) {
      // The empty path of the envelope points at the whole body, so the same code edits the top
      // level and the nested objects.
      json::json_pointer object(path);
      json unknown = kind.body;
      unknown[object]["zz"] = 0;
      // atTop is false even for the envelope, because an extra key damages neither the id nor the
      // tag.
      check("unknown key beside " + path, unknown.dump(), false, "zz", false);
      for (const auto& [key, presence] : keys) {
        const std::string at = path + "/" + key;
        const bool top = path.empty();
        json body = kind.body;
        body[object].erase(key);
        // Leaving a key out is refused just for required keys; null, tried next, passes just for
        // optionalOrNull ones.
        check(at + " left out", body.dump(), presence != Presence::required, key, top);
        body = kind.body;
        body[object][key] = nullptr;
        check(at + " null", body.dump(), presence == Presence::optionalOrNull, key, top);
        body = kind.body;
        json& value = body[object][key];
        // The find body holds a null depth, which has no kind to swap; the depth body covers that
        // case.
        if (!value.is_null()) {
          // A string becomes the number 5 and anything else the text "5". Even intent, which may
          // be a word or an object, refuses that text, since it is none of its words.
          value = value.is_string() ? json(5) : json("5");
          check(at + " of the wrong kind", body.dump(), false, key, top);
        }
        // The label must be exactly "repeated", since check compares it to decide whether the id
        // and tag survive. A repeat is refused at any depth by the strict parser, even with equal
        // values.
        check("repeated", withRepeatedKey(kind.body, "", path, key), false, key, top);
      }
    }
  }
}

TEST(RequestTest, OptionalFieldsArriveAsSent) {
  auto decoded = decodeRequest(
      R"({"_tag":"Read","id":2,"read":{"app":"a","budget":{"chars":1,"controls":2,"text":3},"detail":"outline",)"
      R"("find":" Save  As ","frame":"if-drawn","history":"w1.3","lifetime":"abcdefghijABCDEFGHIJ09",)"
      R"("region":{"height":1,"width":2,"x":-3,"y":4},"subject":"w1","visibleOnly":true,"within":"ax-9"}})");
  // std::get below throws on the other alternative, so the test stops here with the described
  // result instead.
  ASSERT_TRUE(std::holds_alternative<Request>(decoded)) << describe(decoded);
  const ReadRequest& read = std::get<Request::Read>(std::get<Request>(decoded).payload).read;
  EXPECT_EQ(read.budget, (Budget{1, 2, 3}));
  EXPECT_EQ(read.detail, Detail::outline);
  // The outer and doubled spaces arrive untouched: decoding does not trim or collapse the text.
  EXPECT_EQ(read.find, " Save  As ");
  EXPECT_EQ(read.depth, std::nullopt);
  EXPECT_EQ(read.frame, Framing::ifDrawn);
  EXPECT_EQ(read.region, (Rect{1, 2, -3, 4}));
  EXPECT_TRUE(read.visibleOnly);
  EXPECT_EQ(read.within, "ax-9");

  auto deliver = decodeRequest(
      R"({"_tag":"Deliver","id":3,"delivery":{"account":"me","app":"a","control":"ax-1","dialog":"dismiss",)"
      R"("expiresAt":18446744073709551615,"foreground":true,"history":"w1.1","intent":{"open":"a/b"},)"
      R"("lifetime":"abcdefghijABCDEFGHIJ09","memberInput":7,"place":{"at":{"height":1,"width":1,"x":5,"y":6},)"
      R"("region":{"height":9,"width":9,"x":0,"y":0}},"revision":8,"subject":"w1"}})");
  ASSERT_TRUE(std::holds_alternative<Request>(deliver)) << describe(deliver);
  const Delivery& d = std::get<Request::Deliver>(std::get<Request>(deliver).payload).delivery;
  EXPECT_EQ(d.account, "me");
  EXPECT_EQ(d.dialog, DialogAnswer::dismiss);
  // The largest 64-bit value has to arrive exactly; passing through a double would round it up to
  // 2^64.
  EXPECT_EQ(d.expiresAt, 18446744073709551615ull);
  EXPECT_TRUE(d.foreground);
  EXPECT_EQ(d.intent, Intent::openWith("a/b"));
  EXPECT_EQ(d.place, (Place{Rect{1, 1, 5, 6}, Rect{9, 9, 0, 0}}));
  EXPECT_EQ(d.memberInput, 7u);
  EXPECT_EQ(d.revision, 8u);
}

TEST(RequestTest, ListChangeFollowsExclusionsRequests) {
  EXPECT_EQ(listChange(decodeRequest(R"({"_tag":"List","id":1})")), std::nullopt);
  // The unknown key makes this malformed, but without the Exclude mark the list stays as it is.
  EXPECT_EQ(listChange(decodeRequest(R"({"_tag":"List","id":1,"x":0})")), std::nullopt);
  // The five lists are missing, so the request is malformed with the mark set, and the answer is
  // to revoke rather than to replace with an empty list.
  EXPECT_EQ(listChange(decodeRequest(R"({"_tag":"Exclude","id":7,"exclusions":{}})")),
            (ListChange{ListChange::Kind::revoke, {}}));
  auto replaced = listChange(decodeRequest(
      R"({"_tag":"Exclude","id":7,"exclusions":{"apps":[],"domains":["d"],"hosts":[],"notFromOutside":["n"],"origins":[]}})"));
  // In Exclusions the order is apps, domains, hosts, origins, notFromOutside, which is not the
  // sorted order of the JSON keys.
  EXPECT_EQ(replaced, (ListChange{ListChange::Kind::replace, Exclusions{{}, {"d"}, {}, {}, {"n"}}}));
}

TEST(RequestTest, KeysAndClock) {
  EXPECT_FALSE(isShortKey("", 64));
  EXPECT_FALSE(isShortKey("a b", 64));
  EXPECT_FALSE(isShortKey("\xc3\xa9", 64));
  EXPECT_FALSE(isShortKey(repeat("a", 65), 64));
  EXPECT_TRUE(isShortKey(repeat("a", 64), 64));
  EXPECT_TRUE(isShortKey("Az09-.:_", 64));
  EXPECT_TRUE(isLifetime(kLifetime));
  EXPECT_FALSE(isLifetime(kLifetime.substr(1)));
  EXPECT_FALSE(isLifetime(kLifetime + "x"));
  // Right length, but the hyphen that a short key may have is not allowed in a lifetime.
  EXPECT_FALSE(isLifetime("abcdefghijABCDEFGHIJ-9"));
  // 0.9999 s is 999.9 ms, and the fraction is cut off, not rounded.
  EXPECT_EQ(unixMillis(0.9999), 999u);
  EXPECT_EQ(unixMillis(-5.0), 0u);
  EXPECT_EQ(unixMillis(1700000000.123), 1700000000123u);
  EXPECT_GT(unixMillis(), 1700000000000u);
  platform::ManualClock clock(0, 0.9999);
  EXPECT_EQ(unixMillis(clock), 999u);
  clock.setWallSeconds(-86400);
  EXPECT_EQ(unixMillis(clock), 0u);
}

TEST(ReadLimitsTest, CapsTheBudget) {
  Budget big{1000000, 10000, 10000};
  // The budget is listed chars, controls, text, while the limits start controls, text, chars. A
  // budget above the caps is cut to 5,000 controls, 5,000 texts and 100,000 chars.
  EXPECT_EQ(ReadLimits::from(big, Detail::full, 7.5),
            (ReadLimits{5000, 5000, 100000, 30000, 64, 2000, 7.5, Reach::whole()}));
  // An outline asks for no text, so the 40 texts of the budget become 0 while 100 controls and 50
  // chars are kept.
  EXPECT_EQ(ReadLimits::from(Budget{50, 100, 40}, Detail::outline, 1, Reach::depth(3)),
            (ReadLimits{100, 0, 50, 1500, 64, 2000, 1, Reach::depth(3)}));
  // A find read gets 30,000 nodes even with a zero budget, where a whole read gets 500.
  EXPECT_EQ(ReadLimits::from(Budget{0, 0, 0}, Detail::full, 1, Reach::find(Words{{"save"}})).nodes, 30000);
  EXPECT_EQ(ReadLimits::from(Budget{0, 0, 0}, Detail::full, 1).nodes, 500);
  EXPECT_EQ(ReadLimits::protectedFields(2), (ReadLimits{1, 0, 0, 30000, 64, 2000, 2, Reach::protectedFields()}));
  EXPECT_EQ(Reach::depth(3).levels(), 3);
  EXPECT_EQ(Reach::whole().levels(), std::nullopt);
  EXPECT_EQ(Reach::find(Words{{"a"}}).words(), (Words{{"a"}}));
}

}  // namespace
}  // namespace adapter
