/*
 * Compares whole message bodies with literal JSON, and checks the word lookups, idle times and
 * mask rule behind them. Small builders give a minimal subject or reading, and each test changes
 * only what it is about. body() is for messages that must encode, while the failure tests call
 * json() directly and expect nullopt. The last test uses pseudo-random texts to compare the
 * encoder with the UTF-8 check and with nlohmann's parser.
 */
#include "native/window-adapter/wire/message.h"

#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "codec/utf8.h"
#include "native/window-adapter/wire/encoded_for_test.h"

namespace adapter {
namespace {

std::string body(const Message& message) {
  auto text = message.json();
  if (!text) {
    ADD_FAILURE() << "message did not encode";
    return {};
  }
  // nlohmann sorts keys and prints compactly, so parsing and dumping again reproduces the text
  // only if order, spacing and escapes already match. A duplicate key would be lost on the way and
  // show up too.
  EXPECT_EQ(nlohmann::json::parse(*text).dump(), *text);
  return *text;
}

// Sets only what the listing tests need; the optional members stay empty and must not appear in
// the JSON.
SubjectInfo bareSubject() {
  SubjectInfo info;
  info.allows = Allows{true, false, Allows::all()};
  info.app = App{"com.example.mail", std::nullopt};
  info.subject = "wAbc";
  return info;
}

TEST(MessageTest, AnswersWithoutPayload) {
  EXPECT_EQ(body(Message::excluded(7)), R"({"_tag":"Excluded","id":7})");
  // The count covers the body alone: no length prefix and no trailing newline.
  EXPECT_EQ(body(Message::excluded(7)).size(), 26u);
  EXPECT_EQ(body(Message::taken(1)), R"({"_tag":"Taken","id":1})");
  EXPECT_EQ(body(Message::pointed(2)), R"({"_tag":"Pointed","id":2})");
  // The largest 64-bit id must survive digit for digit, which a signed or floating-point route
  // would not manage.
  EXPECT_EQ(body(Message::clicked(18446744073709551615ull)), R"({"_tag":"Clicked","id":18446744073709551615})");
  EXPECT_EQ(body(Message::session(true)), R"({"_tag":"Session","locked":true})");
  EXPECT_EQ(body(Message::session(false)), R"({"_tag":"Session","locked":false})");
}

TEST(MessageTest, Listings) {
  EXPECT_EQ(body(Message::listed(1, {}, false)),
            R"({"_tag":"Listed","id":1,"listing":{"reads":["find","depth"],"subjects":[]}})");
  // Only the true case has the "partial" key; compare the listing above.
  EXPECT_EQ(body(Message::listed(1, {}, true)),
            R"({"_tag":"Listed","id":1,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})");
  // Starts from the bare subject and fills the optional members, so the two entries of one array
  // show both extremes.
  SubjectInfo browser = bareSubject();
  browser.address = "https://example.com/a/b?c=d";
  browser.app.name = "Browser";
  browser.firstHistory = "wAbc.1";
  browser.inFront = true;
  browser.lifetime = "abcdefghijABCDEFGHIJ09";
  browser.outsideBrowser = "com.example.browser";
  browser.state = SubjectState::hidden;
  // The dash is three UTF-8 bytes and passes through as they are; the quotes gain backslashes.
  browser.title = "Inbox \xe2\x80\x94 \"Mail\"";
  EXPECT_EQ(body(Message::listed(2, {bareSubject(), browser}, false)),
            R"({"_tag":"Listed","id":2,"listing":{"reads":["find","depth"],"subjects":[)"
            R"({"allows":{"background":true,"image":false,"intents":["expand","collapse","select","reveal","press","set"]},)"
            R"("app":{"id":"com.example.mail"},"inFront":false,"kind":"window","state":"live","subject":"wAbc"},)"
            R"({"address":"https://example.com/a/b?c=d","allows":{"background":true,"image":false,)"
            R"("intents":["expand","collapse","select","reveal","press","set"]},)"
            R"("app":{"id":"com.example.mail","name":"Browser"},"firstHistory":"wAbc.1","inFront":true,)"
            R"("kind":"window","lifetime":"abcdefghijABCDEFGHIJ09","outsideBrowser":"com.example.browser",)"
            R"("state":"hidden","subject":"wAbc","title":"Inbox )" "\xe2\x80\x94" R"( \"Mail\""}]}})");
}

TEST(MessageTest, ErrorsAndReports) {
  struct Case {
    AdapterError error;
    const char* json;
  } errors[] = {
      {AdapterError::refusedFor(Reason::unsupported), R"({"refused":"unsupported"})"},
      {AdapterError::of(AdapterError::Kind::unsupported), R"("unsupported")"},
      {AdapterError::of(AdapterError::Kind::unavailable), R"("unavailable")"},
      {AdapterError::of(AdapterError::Kind::unknownSubject), R"("unknown-subject")"},
      {AdapterError::of(AdapterError::Kind::lost), R"("lost")"},
      {AdapterError::of(AdapterError::Kind::requestNotUnderstood), R"("request-not-understood")"},
  };
  // An error is either a plain JSON string or, for a refusal, an object holding the reason.
  for (const Case& c : errors)
    EXPECT_EQ(body(Message::error(3, c.error)), std::string(R"({"_tag":"Error","error":)") + c.json + R"(,"id":3})");
  // Both print the word "unsupported", yet a refusal for that reason is not the same error as the
  // kind.
  EXPECT_NE(AdapterError::refusedFor(Reason::unsupported), AdapterError::of(AdapterError::Kind::unsupported));

  struct ReportCase {
    Report report;
    const char* json;
  } reports[] = {
      {Report::delivered(std::nullopt, std::nullopt, false), R"({"result":"delivered"})"},
      {Report::delivered("Save?", std::nullopt, true), R"({"dialog":"Save?","raised":true,"result":"delivered"})"},
      {Report::delivered("d", "w/1", false), R"({"dialog":"d","result":"delivered","window":"w/1"})"},
      {Report::refusedFor(Reason::overCap), R"({"reason":"over-cap","result":"refused"})"},
      {Report::already(), R"({"result":"already"})"},
  };
  // Absent dialog and window, and raised = false, leave no key behind.
  for (const ReportCase& c : reports)
    EXPECT_EQ(body(Message::delivered(4, c.report)), std::string(R"({"_tag":"Delivered","id":4,"report":)") + c.json + "}");

  EXPECT_EQ(body(Message::putBackDone(5, {})), R"({"_tag":"PutBackDone","failed":[],"id":5})");
  EXPECT_EQ(body(Message::putBackDone(5, {PutBackFailure::focus, PutBackFailure::unconfirmed})),
            R"({"_tag":"PutBackDone","failed":["focus","unconfirmed"],"id":5})");
}

TEST(MessageTest, WordsLookUpExactly) {
  EXPECT_EQ(reasonFromWord("over-cap"), Reason::overCap);
  EXPECT_EQ(reasonFromWord("Over-Cap"), std::nullopt);
  EXPECT_EQ(reasonFromWord(" over-cap"), std::nullopt);
  // Takes every reason to its word and back. The loop relies on the values running from 0 without
  // holes and on notRecorded being the last, so a reason added behind it would go untested.
  for (int i = 0; i <= static_cast<int>(Reason::notRecorded); ++i)
    EXPECT_EQ(reasonFromWord(word(static_cast<Reason>(i))), static_cast<Reason>(i));
  EXPECT_EQ(word(Reason::staleInspection), "stale-inspection");
  EXPECT_EQ(word(Reason::notRecorded), "not-recorded");
  EXPECT_EQ(putBackFailureFromWord("tab"), PutBackFailure::tab);
  EXPECT_EQ(putBackFailureFromWord("Tab"), std::nullopt);
  EXPECT_EQ(gapReasonFromWord("not-rendered"), GapReason::notRendered);
  EXPECT_EQ(subjectStateFromWord("frozen"), SubjectState::frozen);
  EXPECT_EQ(changeKindFromWord("member-input"), ChangeKind::memberInput);
  // The lookup knows the wire spelling with a hyphen, not the enumerator's name.
  EXPECT_EQ(changeKindFromWord("memberInput"), std::nullopt);
}

TEST(MessageTest, ChangesAndActivity) {
  EXPECT_EQ(body(Message::changed(Change{ChangeKind::content, {}, {}, {}, "w1"})),
            R"({"_tag":"Changed","change":{"change":"content","subject":"w1"}})");
  // Revision 0 is written because it is present; only an absent one is left out, as in the case
  // above.
  EXPECT_EQ(body(Message::changed(Change::content("w1", "w1.2", "L", 0))),
            R"({"_tag":"Changed","change":{"change":"content","history":"w1.2","lifetime":"L","revision":0,"subject":"w1"}})");
  EXPECT_EQ(body(Message::changed(Change::memberInputOf("w1", "L"))),
            R"({"_tag":"Changed","change":{"change":"member-input","lifetime":"L","subject":"w1"}})");
  EXPECT_EQ(body(Message::changed(Change::closedOf("w1", "L"))),
            R"({"_tag":"Changed","change":{"change":"closed","lifetime":"L","subject":"w1"}})");

  EXPECT_EQ(body(Message::watching(9, Activity{true, 5, 2})),
            R"({"_tag":"Watching","activity":{"held":true,"idleMs":5,"inputs":2},"id":9})");
  // An unknown idle time drops "idleMs", while a count of zero inputs is still a fact and stays.
  EXPECT_EQ(body(Message::activity(Activity{false, std::nullopt, 0})),
            R"({"_tag":"Activity","activity":{"held":false,"inputs":0}})");
  EXPECT_EQ(Activity::idleSince(std::nullopt, 10), std::nullopt);
  // An input time later than now gives 0, not a wrapped unsigned number.
  EXPECT_EQ(Activity::idleSince(12.0, 10), 0u);
  // Seconds become whole milliseconds, cut and not rounded: 1.2345 s is 1234.
  EXPECT_EQ(Activity::idleSince(10.0, 11.2345), 1234u);
  EXPECT_EQ(Activity::idleSince(0.0, 999999999.5), 999999999500u);
  // A gap of a billion seconds yields nothing, though half a second less, tested above, still
  // counts.
  EXPECT_EQ(Activity::idleSince(0.0, 1e9), std::nullopt);
}

TEST(MessageTest, RecognizedLines) {
  EXPECT_EQ(body(Message::recognized(6, {RecognizedLine{Rect{10, 50, 1, 2}, "a/b"}})),
            R"({"_tag":"Recognized","id":6,"lines":[{"bounds":{"height":10,"width":50,"x":1,"y":2},"text":"a/b"}]})");
  EXPECT_EQ(body(Message::recognized(6, {})), R"({"_tag":"Recognized","id":6,"lines":[]})");
}

// Gives an image-allowed reading with no title, address, frame or controls.
Reading bareReading() {
  Reading r;
  r.allows = Allows{false, true, {"press"}};
  r.app = App{"com.a", "A"};
  r.history = "w1.1";
  return r;
}

TEST(MessageTest, Readings) {
  // Lists, counters and "covered" are written even when empty or zero, so a reader can rely on
  // those keys.
  EXPECT_EQ(body(Message::reading(1, bareReading())),
            R"({"_tag":"Reading","id":1,"reading":{"allows":{"background":false,"image":true,"intents":["press"]},)"
            R"("app":{"id":"com.a","name":"A"},"controls":[],"covered":{"depth":0,"truncated":false},"gaps":[],)"
            R"("history":"w1.1","inFront":false,"masked":[],"memberInput":0,"revision":0,"state":"live","text":[]}})");

  Reading full = bareReading();
  full.address = "https://example.com/";
  Control control;
  control.control = "ax-2";
  control.found = {Found::link};
  full.controls = {control};
  // The depth is the largest unsigned 32-bit value, which must not come out as -1.
  full.covered = Covered{4294967295u, "ax-1", true};
  // The "/" and "+" of the image text must stay unescaped.
  full.frame = Frame{Rect{2, 3, 0, 0}, "iVBO+/=="};
  // Three gaps, with neither place, with a control alone, and with both; the reason is written
  // each time.
  full.gaps = {Gap{std::nullopt, std::nullopt, GapReason::noImage}, Gap{std::nullopt, "ax-3", GapReason::unavailable},
               Gap{Rect{1, 1, 1, 1}, "ax-4", GapReason::drawn}};
  full.inFront = true;
  full.masked = {Rect{5, 6, 7, 8}};
  // The bare reading, where this is unset, has no such key.
  full.masksComplete = true;
  full.memberInput = 18446744073709551615ull;
  full.revision = 3;
  full.state = SubjectState::hidden;
  full.text = {TextLine{std::nullopt, "ax-2", "Hello"}};
  full.title = "T";
  EXPECT_EQ(body(Message::reading(2, full)),
            R"({"_tag":"Reading","id":2,"reading":{"address":"https://example.com/",)"
            R"("allows":{"background":false,"image":true,"intents":["press"]},"app":{"id":"com.a","name":"A"},)"
            R"("controls":[{"control":"ax-2","found":["link"]}],"covered":{"depth":4294967295,"root":"ax-1","truncated":true},)"
            R"("frame":{"crop":{"height":2,"width":3,"x":0,"y":0},"png":"iVBO+/=="},)"
            R"("gaps":[{"reason":"no-image"},{"control":"ax-3","reason":"unavailable"},)"
            R"({"bounds":{"height":1,"width":1,"x":1,"y":1},"control":"ax-4","reason":"drawn"}],)"
            R"("history":"w1.1","inFront":true,"masked":[{"height":5,"width":6,"x":7,"y":8}],"masksComplete":true,)"
            R"("memberInput":18446744073709551615,"revision":3,"state":"hidden",)"
            R"("text":[{"control":"ax-2","text":"Hello"}],"title":"T"}})");
}

TEST(MessageTest, MasksCompleteOnlyForAFullUncutRead) {
  ReadResult clean;
  EXPECT_TRUE(clean.masksComplete());
  // A drawn gap does not spoil completeness. It stays in the base value, so the cases below are
  // tested with it present.
  clean.gaps = {Gap{std::nullopt, "ax-1", GapReason::drawn}};
  EXPECT_TRUE(clean.masksComplete());
  // Changes a copy, so each case sees one difference and none carries over to the next.
  auto with = [&](auto change) {
    ReadResult r = clean;
    change(r);
    return r.masksComplete();
  };
  EXPECT_FALSE(with([](ReadResult& r) { r.truncated = true; }));
  EXPECT_FALSE(with([](ReadResult& r) { r.unplaced = true; }));
  EXPECT_FALSE(with([](ReadResult& r) { r.rootGone = true; }));
  EXPECT_FALSE(with([](ReadResult& r) { r.rootUnavailable = true; }));
  // Unlike a drawn gap, a limit gap means the read was cut short.
  EXPECT_FALSE(with([](ReadResult& r) { r.gaps.push_back(Gap{std::nullopt, "ax-2", GapReason::limit}); }));
  EXPECT_TRUE(with([](ReadResult& r) { r.moved = true; }));
}

TEST(MessageTest, TextsAreEscapedOnlyWhereJsonRequires) {
  Reading r = bareReading();
  // Covers a slash, which stays plain, backslash and quote, control bytes with and without a short
  // escape, 0x7f, which needs none, and a four-byte character.
  r.title = std::string("a/b\\c\"d\x01\x1f\x7f\t\n\r\b\f \xf0\x9f\x98\x80");
  std::string text = body(Message::reading(1, r));
  // Raw and ordinary literals alternate because 0x7f and the four-byte character must be real
  // bytes here, whereas the escapes must be literal backslashes.
  EXPECT_NE(text.find(R"("title":"a/b\\c\"d\u0001\u001f)" "\x7f" R"(\t\n\r\b\f )" "\xf0\x9f\x98\x80" R"(")"),
            std::string::npos)
      << text;
}

TEST(MessageTest, InvalidUtf8IsAnEncodeFailure) {
  // In order: a byte UTF-8 never uses, a sequence cut short, a surrogate, an overlong "/" and a
  // code point above U+10FFFF.
  const std::string broken[] = {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf", std::string("\xf4\x90\x80\x80")};
  for (const std::string& bad : broken) {
    Reading r = bareReading();
    r.title = bad;
    EXPECT_EQ(Message::reading(1, r).json(), std::nullopt);
    Control deep;
    deep.control = "ax-1";
    // Puts the bad text in a record three levels down, to show that failure is not limited to
    // top-level strings.
    deep.path = {Ancestor{"ax-0", bad}};
    // Starts afresh so that the title no longer causes the failure and the ancestor's role must.
    r = bareReading();
    r.controls = {deep};
    EXPECT_EQ(Message::reading(1, r).json(), std::nullopt);
    EXPECT_EQ(Message::changed(Change::closedOf(bad, "L")).json(), std::nullopt);
    SubjectInfo info = bareSubject();
    info.app.name = bad;
    EXPECT_EQ(Message::listed(1, {info}, false).json(), std::nullopt);
  }
}

// Any text either encodes to JSON that reads back to the same text, or, when
// it is not UTF-8, makes the whole message fail.
TEST(MessageTest, RandomTextsRoundTripOrFail) {
  // The fixed seed makes every run try the same texts, so a failure can be repeated.
  std::mt19937_64 random(99);
  // Mixes characters that need escapes with lead and continuation bytes, so valid sequences such
  // as c3 a9 can form as well as broken ones.
  const char pool[] = {'a', '/', '\\', '"', '\x00', '\x1f', '\x7f', '\xc3', '\xa9', '\xe2', '\x80', '\xa8', '\xf0', '\x9f', '\xff'};
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 11, so the empty text is included.
    std::string text(random() % 12, ' ');
    for (char& ch : text) ch = pool[random() % sizeof pool];
    Reading r = bareReading();
    r.title = text;
    r.text = {TextLine{std::nullopt, std::nullopt, text}};
    auto encoded = Message::reading(1, r).json();
    // Checks both directions: valid text must encode, and invalid text must not.
    ASSERT_EQ(encoded.has_value(), codec::utf8::valid(text));
    if (!encoded) continue;
    auto parsed = nlohmann::json::parse(*encoded);
    // The same text was placed at two depths, and both copies must come back byte for byte, NUL
    // included.
    EXPECT_EQ(parsed["reading"]["title"].get<std::string>(), text);
    EXPECT_EQ(parsed["reading"]["text"][0]["text"].get<std::string>(), text);
    EXPECT_EQ(parsed.dump(), *encoded);
  }
}

}  // namespace
}  // namespace adapter
