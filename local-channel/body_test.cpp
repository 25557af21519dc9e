/*
 * Exercises the frame codec from both ends: which texts Frame::decode takes or refuses, the exact
 * bytes Frame::encode writes, and how valid_origin treats near misses. Several tests run two
 * readers over the same text, comparing Frame::decode with Reply::with_body_text and with
 * Head::parse, because the readers must not disagree on those inputs. The helpers decoded and
 * encoded carry most of the traffic, and decoded also checks that a refusal is reported as
 * Malformed.
 */
#include "local-channel/body.h"
#include "local-channel/head.h"

#include <gtest/gtest.h>

namespace local_channel::frame {
namespace {

using nlohmann::json;

// Returns a copy of the frame, or nullopt after checking the error kind, so a test that expects a
// refusal also verifies that it is Malformed and not some other error.
std::optional<Frame> decoded(std::string_view text) {
  auto result = Frame::decode(text);
  if (auto* f = std::get_if<Frame>(&result)) return *f;
  EXPECT_EQ(std::get<FrameError>(result).kind(), FrameError::Case::Malformed);
  return std::nullopt;
}

// std::get throws if encoding gave an error, which fails the test at that point. The frame is
// taken by value, so callers can use theirs again.
std::string encoded(Frame frame) { return std::get<std::string>(frame.encode()); }

TEST(Decode, MalformedBodies) {
  // The cases differ from a valid frame in one respect where possible. 4294967296 is one past a
  // 32-bit channel and 18446744073709551616 one past a 64-bit id; 1.0 and 1e0 are whole in value
  // but not written as integers. The last text is a plain literal, not a raw one, so that \xff is
  // a real byte.
  for (const char* text : {
           R"({"type":"welcome"})",                                   // channel missing
           R"({"type":"welcome","channel":-1})",
           R"({"type":"welcome","channel":4294967296})",
           R"({"type":"welcome","channel":1.0})",
           R"({"type":"welcome","channel":1e0})",
           R"({"type":"welcome","channel":"1"})",
           R"({"type":"welcome","channel":1,"channel":1})",         // a key given twice
           R"({"type":"welcome","type":"welcome","channel":1})",
           R"({"type":"welcome","channel":1} {})",                  // a second value
           R"({"type":"greeting","channel":1})",
           R"({"channel":1})",
           R"({"type":7,"channel":1})",
           R"([1,2])",
           R"({"type":"request","id":18446744073709551616,"body":1})",
           R"({"type":"request","id":1})",
           R"({"type":"reply","id":1})",                            // neither body nor error
           R"({"type":"reply","id":1,"body":1,"error":"failed"})",  // both
           R"({"type":"reply","id":1,"error":"quota"})",
           R"({"type":"reply","id":1,"error":"unavailable","detail":5})",
           R"({"type":"hello","channel":1,"role":"browser"})",       // origin missing
           R"({"type":"hello","channel":1,"role":"admin"})",
           R"({"type":"closed","reason":"gone"})",
           R"({"type":"notice"})",
           R"({"type":"hello","channel":1,"role":"tool","error":"failed","error":"failed"})",  // read by the first look
           R"({"type":"welcome","channel":1,"id":1,"id":2})",
           "{\"type\":\"notice\",\"body\":\"\xff\"}",                  // not UTF-8
       })
    EXPECT_FALSE(decoded(text)) << text;
}

TEST(Decode, AcceptedBodies) {
  // Blanks around the object and an unknown key given twice are both harmless; only repeats of
  // keys that the readers use are refused.
  auto welcome = decoded(R"( {"channel":1,"seq":9,"type":"welcome","seq":10} )");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(std::get<Welcome>(welcome->value).channel, 1u);

  // The id is 2^64-1, the largest that fits, one below the value refused in MalformedBodies.
  auto max = decoded(R"({"type":"request","id":18446744073709551615,"body":{"a":{"a":1,"a":2}}})");
  ASSERT_TRUE(max);  // keys repeated inside a body are the body's business
  EXPECT_EQ(std::get<Request>(max->value).id, UINT64_MAX);

  // A null body is a body, not a missing one, so this reply has an answer. The reader tests for
  // the key's presence, not its value.
  auto null_body = decoded(R"({"type":"reply","id":3,"body":null})");
  ASSERT_TRUE(null_body);
  EXPECT_EQ(std::get<json>(std::get<Reply>(null_body->value).answer), json(nullptr));

  // An origin that valid_origin would refuse still decodes, as decoding asks only for a string.
  auto browser = decoded(R"({"type":"hello","channel":1,"role":"browser","origin":"x"})");
  ASSERT_TRUE(browser);
  EXPECT_EQ(std::get<Hello>(browser->value).role, Role::browser("x"));
}

TEST(Decode, ReplyErrors) {
  struct Case {
    const char* text;
    ReplyError error;
  };
  // The pairs show when a detail counts: only beside "unavailable", and only in exact lower case,
  // so "Storage" leaves the error Unavailable. The bare word "storage" gives the same error as
  // "unavailable" with that detail.
  for (auto [text, error] : {
           Case{R"({"type":"reply","id":1,"error":"unavailable","detail":"storage"})", ReplyError::Storage},
           Case{R"({"type":"reply","id":1,"error":"unavailable","detail":"refused"})", ReplyError::Refused},
           Case{R"({"type":"reply","id":1,"error":"unavailable","detail":"Storage"})", ReplyError::Unavailable},
           Case{R"({"type":"reply","id":1,"error":"unavailable","detail":null})", ReplyError::Unavailable},
           Case{R"({"type":"reply","id":1,"error":"failed","detail":"storage"})", ReplyError::Failed},
           Case{R"({"type":"reply","id":1,"error":"storage"})", ReplyError::Storage},
           Case{R"({"type":"reply","id":1,"error":"too-large"})", ReplyError::TooLarge},
       }) {
    auto frame = decoded(text);
    ASSERT_TRUE(frame) << text;
    EXPECT_EQ(std::get<ReplyError>(std::get<Reply>(frame->value).answer), error) << text;
  }
}

TEST(Decode, NestingLimit) {
  // The frame's object counts as one level, so levels - 1 brackets follow: nested(127) holds 126
  // arrays and is the deepest text accepted.
  auto nested = [](int levels) {  // the frame's object is the first level
    return R"({"type":"notice","body":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(decoded(nested(127)));
  EXPECT_FALSE(decoded(nested(128)));
  EXPECT_FALSE(decoded(nested(100000)));  // deep input never crashes
  // The largest frame the desktop app may send, all nesting: refused at the
  // first level too deep, without building the rest.
  const std::string deepest = R"({"type":"notice","body":)" + std::string(max_body - 24, '[');
  // The prefix is 24 bytes long, so the text is exactly max_body bytes. Its brackets are not
  // closed, so it could not be accepted in any case; what matters is that it is refused without
  // exhausting the stack.
  EXPECT_FALSE(decoded(deepest));
}

// A reply body already in canonical form is taken as its text; whatever is
// taken so is what the whole decoding builds, and what it refuses is never
// taken.
TEST(Decode, ReplyBodyAsTextAgreesWithDecode) {
  // Same counting as in NestingLimit, but with a reply, the one kind that with_body_text reads.
  auto nested = [](int levels) {  // the frame's object is the first level
    return R"({"type":"reply","id":1,"body":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  // as_text says whether with_body_text takes the frame and accepted whether decode does. The
  // first may not hold without the second; a frame that is accepted but not taken as text is
  // normal and simply goes the longer way.
  struct Case {
    std::string text;
    bool as_text;
    bool accepted;
  };
  // The bodies accepted but not taken as text are valid JSON in a form dump() would not write: a
  // blank inside, a fraction, keys out of order or repeated, an escaped letter. Blanks and unknown
  // keys in the envelope do not matter, only those in the body. In the raw literal, \xff is a
  // backslash and three letters, which is no JSON escape. The two cases of other kinds are left to
  // decode.
  const Case cases[] = {
      {R"({"type":"reply","id":2,"body":{"a":[1,"x\n"],"b":null}})", true, true},
      {R"({"body":"s","id":3,"seq":[1, 2],"type":"reply"})", true, true},
      {R"( {"type":"reply", "id":4, "body": {"x":-1} } )", true, true},
      {nested(127), true, true},
      {R"({"type":"reply","id":5,"body":{"x": 1}})", false, true},
      {R"({"type":"reply","id":5,"body":{"x":1.5}})", false, true},
      {R"({"type":"reply","id":5,"body":{"b":1,"a":2}})", false, true},
      {R"({"type":"reply","id":5,"body":{"a":1,"a":2}})", false, true},
      {R"({"type":"reply","id":5,"body":"\u00e9"})", false, true},
      {nested(128), false, false},
      {std::string(R"({"type":"reply","id":2,"body":1})") + std::string("\0junk", 5), false, false},
      {"\xEF\xBB\xBF" R"({"type":"reply","id":2,"body":1})", false, false},
      {R"({"type":"reply","id":1,"body":1,"error":"failed"})", false, false},
      {R"({"type":"reply","type":"reply","id":1,"body":1})", false, false},
      {R"({"type":"request","type":"reply","id":1,"body":1})", false, false},
      {R"({"type":"reply","id":1,"body":1,"body":1})", false, false},
      {R"({"type":"reply","id":-1,"body":1})", false, false},
      {R"({"type":"reply","id":1,"id":1,"body":1})", false, false},
      {R"({"type":"reply","id":1.0,"body":1})", false, false},
      {R"({"type":"reply","id":18446744073709551616,"body":1})", false, false},
      {R"({"type":"reply","body":1})", false, false},
      {R"({"type":"reply","id":"1","body":1})", false, false},
      {R"({"type":"reply","\u0069d":18446744073709551615,"body":1})", true, true},
      {R"({"type":"reply","id":1,"body":1,"detail":null})", true, true},
      {R"({"type":"reply","id":1,"body":"\xff"})", false, false},
      {R"({"type":"notice","body":1})", false, true},
      {R"({"type":"request","id":1,"body":1})", false, true},
  };
  // Both readers run on every case, including those neither should accept.
  for (const auto& c : cases) {
    auto whole = decoded(c.text);
    EXPECT_EQ(whole.has_value(), c.accepted) << c.text;
    auto reply = Reply::with_body_text(c.text);
    ASSERT_EQ(reply.has_value(), c.as_text) << c.text;
    // With nothing taken as text there is nothing to compare; the two expectations above have
    // already covered the case.
    if (!reply || !whole) continue;
    // The answer holds the body's bytes as a binary value, so they are turned into a string before
    // comparing.
    const auto& binary = std::get<json>(reply->answer).get_binary();
    const std::string text(binary.begin(), binary.end());
    const auto& built = std::get<Reply>(whole->value);
    EXPECT_EQ(reply->id, built.id);
    EXPECT_EQ(json::parse(text), std::get<json>(built.answer)) << c.text;
    // Stricter than the comparison above: equal values could still be written differently, whereas
    // here the text taken must be byte for byte what dumping the decoded body gives.
    EXPECT_EQ(std::get<json>(built.answer).dump(), text) << c.text;
  }
}

TEST(Encode, EnvelopesInTheirOrder) {
  EXPECT_EQ(encoded({Hello{1, Role::tool()}}), R"({"type":"hello","channel":1,"role":"tool"})");
  // The quote in the origin must come out escaped, which shows that the origin is dumped as JSON
  // and not pasted in.
  EXPECT_EQ(encoded({Hello{1, Role::browser("o\"")}}),
            R"({"type":"hello","channel":1,"role":"browser","origin":"o\""})");
  EXPECT_EQ(encoded({Welcome{1}}), R"({"type":"welcome","channel":1})");
  // The envelope keeps its fixed order while the body's keys are sorted: "b" is given first but
  // "a" is written first. The slash stays unescaped.
  EXPECT_EQ(encoded({Request{7, json{{"b", 1}, {"a", "/"}}}}), R"({"type":"request","id":7,"body":{"a":"/","b":1}})");
  // Refused and Storage go out as "unavailable" with a detail, whereas Invalid below has a word of
  // its own.
  EXPECT_EQ(encoded({Reply{2, ReplyError::Refused}}),
            R"({"type":"reply","id":2,"error":"unavailable","detail":"refused"})");
  EXPECT_EQ(encoded({Reply{2, ReplyError::Storage}}),
            R"({"type":"reply","id":2,"error":"unavailable","detail":"storage"})");
  EXPECT_EQ(encoded({Reply{2, ReplyError::Invalid}}), R"({"type":"reply","id":2,"error":"invalid"})");
  // A null body must be written out; leaving it off would make a reply with neither body nor
  // error, which decode refuses.
  EXPECT_EQ(encoded({Reply{2, json(nullptr)}}), R"({"type":"reply","id":2,"body":null})");
  EXPECT_EQ(encoded({Notice{json::array()}}), R"({"type":"notice","body":[]})");
  EXPECT_EQ(encoded({Closed{Reason::TooLarge}}), R"({"type":"closed","reason":"too-large"})");
}

TEST(Encode, SizeCapAndBadText) {
  // {"type":"notice","body":"..."} is 28 bytes around the string's content.
  const std::string around = R"({"type":"notice","body":""})";
  // The filler's length is worked out from around.size(), so the encoded frame is exactly max_body
  // bytes, the largest size allowed. One more "x" below tips it over.
  auto exact = Frame{Notice{json(std::string(max_body - around.size(), 'x'))}}.encode();
  ASSERT_TRUE(std::holds_alternative<std::string>(exact));
  EXPECT_EQ(std::get<std::string>(exact).size(), max_body);
  auto over = Frame{Notice{json(std::string(max_body - around.size() + 1, 'x'))}}.encode();
  ASSERT_TRUE(std::holds_alternative<FrameError>(over));
  EXPECT_EQ(std::get<FrameError>(over).kind(), FrameError::Case::TooLarge);
  // The error carries max_body + 1 for any oversized frame; here that is also the real size.
  EXPECT_EQ(std::get<FrameError>(over).length(), max_body + 1);
  // Building the json value from a bad byte succeeds; the failure comes when it is dumped, which
  // is why encode has to catch it.
  auto bad = Frame{Notice{json("\xff")}}.encode();
  EXPECT_EQ(std::get<FrameError>(bad).kind(), FrameError::Case::Malformed);
}

TEST(Encode, RoundTrip) {
  // Covers the largest id, an array inside a body, an error that travels as two keys, and a role
  // without an origin.
  for (Frame frame : {Frame{Hello{1, Role::hook()}}, Frame{Request{UINT64_MAX, json{{"x", {1, 2}}}}},
                      Frame{Reply{5, ReplyError::Refused}}, Frame{Closed{Reason::Unsupported}}}) {
    auto back = decoded(encoded(frame));
    ASSERT_TRUE(back);
    // Frames have no equality operator, so the two are compared by their encoded text.
    EXPECT_EQ(encoded(*back), encoded(frame));
  }
}

// Head::parse gives a frame's kind, and its id for requests and replies, or nothing when the text
// cannot be routed. An empty kind in the table means that a refusal is expected.
TEST(Head, Routes) {
  struct Case {
    const char* text;
    std::optional<Kind> kind;
    std::optional<std::uint64_t> id;
  };
  // Routing asks less than decoding: a closed frame needs no reason, and "whatever" is accepted
  // here although decode refuses unknown reasons. Replies are held to more: one of body and error,
  // and a known error word. The whole text must still be valid JSON, so a trailing comma or a lone
  // surrogate deep in a body makes the frame unroutable. A form feed is not a JSON blank, unlike
  // tab, carriage return and newline.
  for (auto [text, kind, id] : {
           Case{R"({"type":"notice","body":{"deep":[1,{"x":"y"}]}})", Kind::Notice, std::nullopt},
           Case{R"({"type":"request","body":1})", std::nullopt, std::nullopt},  // no id
           Case{R"({"type":"request","id":null,"body":1})", std::nullopt, std::nullopt},
           Case{"  {\"type\":\"request\",\"id\":1,\"body\":1}", Kind::Request, 1},
           Case{"\t\r\n{\"type\":\"closed\"}", Kind::Closed, std::nullopt},  // closed needs nothing more
           Case{R"({"type":"closed","reason":"whatever"})", Kind::Closed, std::nullopt},
           Case{R"({"type":"hello","channel":1,"role":"tool"})", Kind::Hello, std::nullopt},
           Case{R"({"type":"reply","id":4,"error":"quota"})", std::nullopt, std::nullopt},
           Case{R"({"type":"reply","id":4,"error":"refused"})", Kind::Reply, 4},
           Case{R"({"type":"reply","id":4,"body":1,"error":"failed"})", std::nullopt, std::nullopt},
           Case{R"({"type":"reply","id":4})", std::nullopt, std::nullopt},
           Case{R"({"type":"reply","id":-4,"body":1})", std::nullopt, std::nullopt},
           Case{R"({"type":"reply","id":4.0,"body":1})", std::nullopt, std::nullopt},
           Case{R"({"type":"reply","id":18446744073709551616,"body":1})", std::nullopt, std::nullopt},
           Case{R"({"type":"notice","body":1,"type":"request"})", std::nullopt, std::nullopt},  // repeated key
           Case{R"({"type":"notice","body":1} x)", std::nullopt, std::nullopt},
           Case{R"({"type":"notice","body":[1,]})", std::nullopt, std::nullopt},
           Case{R"({"type":"notice","body":"\ud800"})", std::nullopt, std::nullopt},  // lone surrogate
           Case{"{\"type\":\"notice\",\"body\":\"\xc0\xaf\"}", std::nullopt, std::nullopt},  // overlong
           Case{R"({"type":"notice","body":"\ud83d\ude00 \u00e9"})", Kind::Notice, std::nullopt},
           Case{R"({"t\u0079pe":"notice","body":0})", Kind::Notice, std::nullopt},
           Case{R"(["notice"])", std::nullopt, std::nullopt},
           Case{"\f{\"type\":\"notice\",\"body\":1}", std::nullopt, std::nullopt},
           Case{"", std::nullopt, std::nullopt},
       }) {
    auto head = Head::parse(text);
    EXPECT_EQ(head.has_value(), kind.has_value()) << text;
    // Fields are compared only when both sides have a value; a mismatch in presence was reported
    // just above.
    if (head && kind) {
      EXPECT_EQ(head->kind, *kind) << text;
      // Compares optionals, so a notice that came back with an id would fail as well.
      EXPECT_EQ(head->id, id) << text;
    }
  }
}

TEST(Head, NestingLimitMatchesDecode) {
  auto nested = [](int levels) {
    return R"({"type":"notice","body":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  // The same limit as in NestingLimit: a text let through here but refused by decode would be
  // routed and then fail.
  EXPECT_TRUE(Head::parse(nested(127)));
  EXPECT_FALSE(Head::parse(nested(128)));
  // A million open braces are not valid JSON at any depth; the point is that the parser returns
  // instead of running out of stack.
  EXPECT_FALSE(Head::parse(std::string(1'000'000, '{')));
}

// The first look and the whole decoding read the same bytes the same way:
// nothing after a NUL is ignored, no byte-order mark is skipped, and a number
// beyond a double is refused by both (the link would end otherwise).
TEST(Head, AgreesWithDecodeOnEveryByte) {
  // One flag serves both readers, so the table cannot describe a disagreement. The text is a
  // std::string because some cases contain NUL bytes, at which a plain C string would end.
  struct Case {
    std::string text;
    bool accepted;
  };
  // 1e400 and -1e999 are beyond the range of a double and are refused, while 1e-400 is merely too
  // small and is accepted. The later cases give a key a bad value in a kind that does not use it,
  // then in one that does: "id":"x" passes in a hello, but "id":"1" fails in a request.
  const Case cases[] = {
      {R"({"type":"reply","id":2,"body":{"x":1}})", true},
      {std::string(R"({"type":"reply","id":2,"body":{"x":1}})") + std::string("\0junk", 5), false},
      {std::string(R"({"type":"notice","body":1})") + '\0', false},
      {"\xEF\xBB\xBF" R"({"type":"notice","body":1})", false},
      {R"({"type":"reply","id":2,"body":1e400})", false},
      {R"({"type":"notice","body":[-1e999]})", false},
      {R"({"type":"notice","body":1e-400})", true},
      // "error" belongs to replies only: elsewhere it is any other key
      {R"({"type":"request","id":1,"body":1,"error":"x"})", true},
      {R"({"type":"notice","body":1,"error":2})", true},
      {R"({"type":"reply","id":1,"error":"x"})", false},
      // so does "id" to requests and replies
      {R"({"type":"hello","channel":1,"role":"tool","id":"x"})", true},
      {R"({"type":"notice","body":1,"id":-1})", true},
      {R"({"type":"request","id":"1","body":1})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Head::parse(c.text).has_value(), c.accepted) << c.text;
    EXPECT_EQ(decoded(c.text).has_value(), c.accepted) << c.text;
  }
}

TEST(ValidOrigin, ExactForm) {
  // The letters "a" to "p" twice over, 32 in all, using every letter allowed.
  const std::string letters = "abcdefghijklmnopabcdefghijklmnop";
  EXPECT_TRUE(valid_origin("chrome-extension://" + letters + "/"));
  // Each text misses the form in one way. Ending 31 letters with "q" keeps the length of 52, so
  // only the letter check can refuse it, and likewise the upper-case letters and the capital in
  // the scheme. Dropping the slash or a letter gives 51 characters and an extra letter gives 53.
  for (const std::string& bad : std::vector<std::string>{
           "chrome-extension://" + letters.substr(0, 31) + "q/",
           "chrome-extension://" + letters,
           "chrome-extension://ABCDEFGHIJKLMNOPabcdefghijklmnop/",
           "chrome-extension://" + letters.substr(0, 31) + "/",
           "chrome-extension://" + letters + "a/",
           "Chrome-extension://" + letters + "/",
           std::string(),
       })
    EXPECT_FALSE(valid_origin(bad)) << bad;
}

}  // namespace
}  // namespace local_channel::frame
