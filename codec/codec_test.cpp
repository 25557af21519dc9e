/*
 * Checks the codec functions for UTF-8, Base64 and JSON against fixed tables of good and bad
 * input, and against nlohmann::json where a second opinion is useful. Writers are compared with
 * its dump(), the scanner with its accept() and parse(). Inputs are often built so that a byte of
 * interest falls at each offset of an eight-byte word, or so that a number or depth lies just on
 * either side of a limit. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/json_scan.h"
#include "codec/json_text.h"
#include "codec/strict_json.h"
#include "codec/utf8.h"

namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesEveryKindOfFault) {
  EXPECT_TRUE(codec::utf8::valid(""));
  EXPECT_TRUE(codec::utf8::valid("plain ascii"));
  EXPECT_TRUE(codec::utf8::valid("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));  // é € 😀
  EXPECT_TRUE(codec::utf8::valid("\xF4\x8F\xBF\xBF"));                      // U+10FFFF
  // Each entry breaks a rule of its own: a continuation byte without a lead, overlong forms,
  // sequences cut short, ED A0 80 for the surrogate U+D800, F4 90 80 80 for U+110000 just past the
  // last code point, and F5 and FF, which can never lead.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xC3", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "a\xE2\x82",
                          "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF"})  // the last two: 4-byte overlongs
    EXPECT_FALSE(codec::utf8::valid(bad)) << bad;
}

TEST(Utf8, CountsAndCutsInScalars) {
  // Scalars of 1, 2, 4 and 1 bytes: eight bytes, but a count of four. A prefix of three is
  // therefore seven bytes long, and a prefix longer than the text is the whole text.
  std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(codec::utf8::scalars(text), 4u);
  EXPECT_EQ(codec::utf8::prefix(text, 2), "a\xC3\xA9");
  EXPECT_EQ(codec::utf8::prefix(text, 3), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(codec::utf8::prefix(text, 9), text);
  EXPECT_EQ(codec::utf8::prefix(text, 0), "");
}

TEST(Base64, RoundTripsEveryLengthAndRefusesLooseText) {
  EXPECT_EQ(codec::base64::encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(codec::base64::encode("fo"), "Zm8=");
  EXPECT_EQ(codec::base64::encode("f"), "Zg==");
  std::string bytes;
  // The byte is added after the check, so lengths 0 to 299 are tried, with each remainder modulo
  // 3. As 37 is odd, the first 256 steps append each byte value once.
  for (int i = 0; i < 300; ++i) {
    auto back = codec::base64::decode(codec::base64::encode(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    bytes += static_cast<char>(i * 37);
  }
  // The first two fail on their length, 3 and 9. "Zg=a", "Z===" and "Zm9=Zm9v" have '=' where a
  // digit is due. "Zh==" and "Zm9=" look well formed but leave nonzero bits under the padding: 'h'
  // is 33, whose low four bits are 0001.
  for (const char* bad : {"Zm9", "Zm9v YmFy", "Zg=a", "Z===", "Zh==", "Zm9=", "Zm9=Zm9v", "****"})
    EXPECT_FALSE(codec::base64::decode(bad)) << bad;
}

TEST(StrictJson, RefusesRepeatedKeysDepthAndTrailingContent) {
  using codec::strict_json::Fault;
  using codec::strict_json::parse;
  EXPECT_TRUE(codec::strict_json::value(parse(R"({"a":{"b":[1,{"c":2}]}})")));
  // A key counts as repeated only within one object, at whatever depth; the same name in a parent,
  // child or sibling object is fine, as the cases below show.
  EXPECT_EQ(std::get<Fault>(parse(R"({"a":1,"a":2})")), Fault::repeated);
  EXPECT_EQ(std::get<Fault>(parse(R"({"x":{"a":1,"a":2}})")), Fault::repeated);
  EXPECT_TRUE(codec::strict_json::value(parse(R"({"a":{"a":1},"b":{"a":1}})")));
  EXPECT_TRUE(codec::strict_json::value(parse(R"({"a":1,"a":2})", {.repeated_keys = true})));
  EXPECT_EQ(std::get<Fault>(parse(R"({"a":1} x)")), Fault::syntax);
  EXPECT_EQ(std::get<Fault>(parse("\"\xFF\"")), Fault::syntax);
  // Exactly the bytes given: nothing after a NUL is ignored, no byte-order mark is skipped.
  for (const std::string& bad : {std::string("{\"a\":1}\0junk", 12), std::string("{\"a\":1}\0", 8),
                                 std::string("{\"a\":\"x\0\"}", 10), std::string("\xEF\xBB\xBF{}")})
    EXPECT_EQ(std::get<Fault>(parse(bad)), Fault::syntax) << bad;
  // The default limit lies between these two: 128 nested arrays pass and 129 do not.
  std::string deep128(128, '['), deep129(129, '[');
  deep128 += std::string(128, ']');
  deep129 += std::string(129, ']');
  EXPECT_TRUE(codec::strict_json::value(parse(deep128)));
  EXPECT_EQ(std::get<Fault>(parse(deep129)), Fault::too_deep);
  // Parsing stops at the first level too deep: megabytes of nesting cost nothing.
  std::string huge(16 << 20, '[');
  // About 16.8 million brackets each way. The unclosed text that follows would be a syntax fault
  // if it were read to its end, so the depth fault shows that parsing stopped before that.
  EXPECT_EQ(std::get<Fault>(parse(huge + std::string(16 << 20, ']'))), Fault::too_deep);
  EXPECT_EQ(std::get<Fault>(parse(huge)), Fault::too_deep);
  // Checking without building gives the same verdicts.
  for (const std::string& text : {std::string(R"({"a":[1,{"b":2}]})"), std::string(R"({"x":{"a":1,"a":2}})"), deep129,
                                  std::string(R"({"a":1} x)"), std::string("{}\0"), std::string(R"({"a":1e400})")}) {
    const auto parsed = parse(text);
    const auto checked = codec::strict_json::check(text);
    // check() returns the fault itself, and nothing for good text, so a value here has to go with
    // a Fault in the parse result.
    EXPECT_EQ(checked.has_value(), std::holds_alternative<Fault>(parsed)) << text;
    if (checked) {
      EXPECT_EQ(*checked, std::get<Fault>(parsed)) << text;
    }
  }
}

}  // namespace

namespace {

TEST(Utf8, AppendsEachLengthOfCodePoint) {
  std::string out;
  // The codes lie on the edges between lengths: U+07FF is the last of two bytes, U+0800 the first
  // of three, U+FFFF the last of three and U+10000 the first of four.
  for (char32_t code : {U'\0', U'a', U'\u00E9', U'\u07FF', U'\u0800', U'\u20AC', U'\uFFFF', U'\U00010000',
                        U'\U0001F600', U'\U0010FFFF'})
    codec::utf8::append(out, code);
  // The length is given because the text starts with a NUL, which would otherwise end the literal:
  // 2 * 1 + 2 * 2 + 3 * 3 + 3 * 4 = 27 bytes.
  EXPECT_EQ(out, std::string("\0a\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF\xF0\x90\x80\x80"
                             "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                             27));
}

TEST(JsonText, EscapesWhatJsonRequiresAndNothingElse) {
  std::string out;
  // The 18 takes in the NUL at the end. The slash, 0x7F and the two bytes of the accented letter
  // have to come out unchanged.
  codec::json_text::append_escaped(out, std::string("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f\xC3\xA9\0", 18));
  EXPECT_EQ(out, "a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\\u0000");

  // Each byte that needs escaping, alone or beside another, at every offset of whole words and the tail.
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f', ' ', '\x7f'}) {
    for (std::size_t at = 0; at < 24; ++at) {
      // The offset goes up to 23 and the quote stands three bytes later, so the last one lands on
      // index 26, the end of the text. The pair falls within one word, across two, or in the tail
      // of three bytes.
      std::string text(27, 'a');
      text[at] = special;
      text[at + 3] = '"';
      std::string escaped;
      codec::json_text::append_escaped(escaped, text);
      const std::string dumped = nlohmann::json(text).dump();
      // dump() puts quotes around the string and append_escaped does not, so the first and last
      // characters are cut off before comparing.
      EXPECT_EQ(escaped, dumped.substr(1, dumped.size() - 2)) << at;
    }
  }

  // Bytes of 0x80 and above need no escape, in whole words or not.
  for (const std::size_t n : {7u, 8u, 16u, 40u}) {
    // A run of 0xE9 is not valid UTF-8, so this also pins down that append_escaped copies such
    // bytes without checking them.
    const std::string high(n, '\xE9');
    std::string escaped;
    codec::json_text::append_escaped(escaped, high);
    EXPECT_EQ(escaped, high);
  }

  // A value as text inside a string: the same bytes as dumping it and escaping the dump.
  nlohmann::json value = {{"k", "line\n\"q\""}, {"n", {1, 2.5, nullptr}}};
  std::string escaped;
  codec::json_text::append_escaped(escaped, value.dump());
  // Starts with a character already in place, to show that the function appends and does not
  // overwrite.
  std::string direct = "x";
  codec::json_text::append_compact_escaped(direct, value);
  EXPECT_EQ(direct, "x" + escaped);
  // The sizes have to match the written text to the byte: compact is the plain dump, escaped the
  // same dump after escaping, without quotes around it.
  auto size = codec::json_text::measure(value);
  EXPECT_EQ(size.compact, value.dump().size());
  EXPECT_EQ(size.escaped, escaped.size());
  // Invalid UTF-8 is replaced, not thrown.
  std::string compact;
  codec::json_text::append_compact(compact, nlohmann::json("\xFF"));
  EXPECT_EQ(compact, "\"\xEF\xBF\xBD\"");
}

TEST(JsonText, WritesWhatDumpWrites) {
  using nlohmann::json;
  // Picked for the cases where writers tend to differ: an empty key, both ends of the 64-bit
  // integers, negative zero, the smallest double above zero, NaN, which dump() writes as null,
  // binary data and empty containers.
  const json values[] = {
      json::parse(R"({"b":[1,-2,{}],"a":{"z":[],"y":null},"":"\u0000\u001f\"\\/\u00e9\ud83d\ude00"})"),
      json(std::numeric_limits<std::int64_t>::min()), json(std::numeric_limits<std::uint64_t>::max()),
      json(0.1), json(-0.0), json(1.0), json(1e100), json(5e-324), json(std::nan("")), json(true), json(false),
      json(std::string("long plain text, long enough for whole words \x7f and a tab\t near its end")),
      json::binary({1, 2, 3}, 7), json::array({json::object(), json::array(), 12.5}),
  };
  for (const json& value : values) {
    std::string mine = "x";
    codec::json_text::append_dump(mine, value);
    EXPECT_EQ(mine, "x" + value.dump());
    std::string compact;
    codec::json_text::append_compact(compact, value);
    EXPECT_EQ(compact, value.dump());
  }
  // A string that is not UTF-8 throws as dump() does, or is replaced.
  const json bad = {{"k", "ok \xC3\x28"}};
  // 0xC3 needs a continuation byte and '(' is none. append_dump has to throw here, while
  // append_compact puts in the replacement character and goes on.
  std::string out;
  EXPECT_THROW(codec::json_text::append_dump(out, bad), json::type_error);
  std::string replaced;
  codec::json_text::append_compact(replaced, bad);
  EXPECT_EQ(replaced, bad.dump(-1, ' ', false, json::error_handler_t::replace));
}

TEST(JsonScan, ChecksGrammarDepthAndNumbersInPlace) {
  using codec::json_scan::valid;
  for (const char* good : {"1", " {\"a\":[1,-2.5e+3,true,false,null,{}],\"b\":\"\\u00e9\\ud83d\\ude00\"} ", "\"\xC3\xA9\"",
                           "-0", "1e400"})
    EXPECT_TRUE(valid(good)) << good;
  // Covers leading zeros, a point without digits, trailing commas, a missing colon, halves of
  // surrogate pairs, an unknown escape, bad UTF-8, a raw tab, a cut-off word and text after the
  // value.
  for (const char* bad : {"", "01", "1.", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "\"\\ud83d\"", "\"\\ude00\"", "\"\\q\"",
                          "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"tab\there\"", "tru", "1 2", "{\"a\":1}x"})
    EXPECT_FALSE(valid(bad)) << bad;
  // Numbers that overflow a double, refused only when asked to.
  for (const std::string& huge : {std::string("1e400"), std::string("-1e400"), "1" + std::string(400, '0')})
    EXPECT_FALSE(valid(huge, {.finite_numbers = true})) << huge;
  // A number too small becomes zero or nearly so, which is finite. Integers one past the 64-bit
  // range are still finite as doubles.
  for (const char* fine : {"-1e-400", "18446744073709551616", "-9223372036854775809"})
    EXPECT_TRUE(valid(fine, {.finite_numbers = true})) << fine;
  EXPECT_TRUE(valid("[[1]]", {.max_depth = 2}));
  EXPECT_FALSE(valid("[[1]]", {.max_depth = 1}));
  // Has to be refused by the default depth limit, as the scanner calls itself once for each level.
  EXPECT_FALSE(valid(std::string(1'000'000, '[')));

  std::vector<std::string> seen;
  EXPECT_TRUE(codec::json_scan::members(R"({"a\n":"x","b":[1, 2] })", [&](const std::string& key, std::string_view raw) {
    seen.push_back(key + "=" + std::string(raw));
    return true;
  }));
  // The key arrives decoded, with a real newline, while the value is the raw source text: its
  // inner blank is kept and the blank after the bracket is left out.
  EXPECT_EQ(seen, (std::vector<std::string>{"a\n=\"x\"", "b=[1, 2]"}));
  EXPECT_FALSE(codec::json_scan::members("[]", [](const std::string&, std::string_view) { return true; }));
  std::string text;
  EXPECT_TRUE(codec::json_scan::string_value(R"("a\/\u00e9")", text));
  EXPECT_EQ(text, "a/\xC3\xA9");
  EXPECT_FALSE(codec::json_scan::string_value(R"("a" )", text));
}

// Canonical text is exactly the compact text of the value it holds, so it
// can be passed on without building the value.
TEST(JsonScan, CanonicalIsExactlyTheCompactText) {
  using codec::json_scan::valid;
  const codec::json_scan::Limits canonical{.max_depth = 128, .canonical = true};
  for (const std::string good :
       {"{}", "[]", "0", "-1", "18446744073709551615", "-9223372036854775808", "true", "null", R"("")",
        "{\"\":1,\"\\u0001\":2,\"A\":[],\"a\":{\"b\":null,\"c\":\"x\"},\"\xC3\xA9\":3}", "\"/\x7f\xC3\xA9\xF0\x9F\x98\x80\"",
        R"("\"\\\b\f\n\r\t\u0000\u001f")", R"({"a\"":1,"a\\":2})"}) {
    ASSERT_TRUE(valid(good, canonical)) << good;
    // Shows that the table itself is right: each text is what dump() gives back. That needs keys
    // in ascending byte order, which is why the long entry runs from the empty key through "A" and
    // "a" to a non-ASCII one.
    EXPECT_EQ(nlohmann::json::parse(good).dump(), good);
  }
  for (const std::string bad :
       {" 1", "1 ", "[1, 2]", R"({"a": 1})", R"({"b":1,"a":2})", R"({"a":1,"a":1})", "-0", "1e2", "1E2", "1.50",
        "18446744073709551616", "-9223372036854775809", R"("\/")", R"("\u00e9")", R"("\u0041")", R"("\u000a")",
        R"("\u001F")", R"("\ud83d\ude00")", "\"\xC0\xAF\"", "\"a\tb\"", "[1,]", R"({"a":1}x)"}) {
    EXPECT_FALSE(valid(bad, canonical)) << bad;
    // Some entries are not JSON at all and cannot be parsed. For the rest, dump() has to give
    // other text, as "1e2" does, which comes back as 100.0.
    if (nlohmann::json::accept(bad)) {
      EXPECT_NE(nlohmann::json::parse(bad).dump(), bad) << bad;
    }
  }
  // A fraction is refused even when it is written as it stands: how it is
  // written depends on the writer's rounding.
  EXPECT_FALSE(valid("1.5", canonical));
  EXPECT_TRUE(valid("[[1]]", {.max_depth = 2, .canonical = true}));
  EXPECT_FALSE(valid("[[1]]", {.max_depth = 1, .canonical = true}));
}

// Long strings are read eight bytes at a time: a byte that ends, escapes or
// spoils the plain run is seen at every place within and across the words,
// beside bytes just outside each class, and the decoded text is exact.
TEST(JsonScan, StringsSeeEveryByteAtEveryOffset) {
  const std::string bytes[] = {"\"",       "\\n",     "\\u00e9",  "\\",        std::string(1, '\0'),
                               "\x1f",     " ",        "!",         "#",         "[",
                               "]",        "\x7f",     "\x80",      "\xC3\xA9", "\xFF",
                               "\xF0\x9F\x98\x80"};
  for (const std::string& piece : bytes) {
    // At least two 'b's follow the piece at each offset. The lone backslash therefore meets a 'b'
    // and forms a valid escape, while the bare quote ends the string early and leaves text behind
    // it.
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string text = std::string(at, 'a') + piece + std::string(19 - at, 'b');
      const std::string json = "\"" + text + "\"";
      const bool accepted = nlohmann::json::accept(json);
      EXPECT_EQ(codec::json_scan::valid(json), accepted) << at << " " << json;
      std::string decoded;
      EXPECT_EQ(codec::json_scan::string_value(json, decoded), accepted) << at << " " << json;
      if (accepted) {
        EXPECT_EQ(decoded, nlohmann::json::parse(json).get<std::string>()) << at;
      }
    }
  }
}

TEST(StrictJson, NotesTheRepeatedKeysOfTheTopLevelObject) {
  std::set<std::string> repeated;
  // Only "a" is noted, once, although it comes three times; the repeat of "c" inside "b" is not.
  // The last value wins at both levels, so "a" is {"x":4} and "c" is 2.
  auto parsed = codec::strict_json::parse_noting_repeats(R"({"a":1,"b":{"c":1,"c":2},"a":3,"a":{"x":4}})", 8, repeated);
  ASSERT_TRUE(codec::strict_json::value(parsed));
  EXPECT_EQ(*codec::strict_json::value(parsed), nlohmann::json::parse(R"({"a":{"x":4},"b":{"c":2}})"));
  EXPECT_EQ(repeated, (std::set<std::string>{"a"}));
  EXPECT_EQ(std::get<codec::strict_json::Fault>(codec::strict_json::parse_noting_repeats("[[]]", 1, repeated)),
            codec::strict_json::Fault::too_deep);
}

}  // namespace
