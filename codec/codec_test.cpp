#include <gtest/gtest.h>

#include <string>

#include "codec/base64.h"
#include "codec/strict_json.h"
#include "codec/utf8.h"

namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesEveryKindOfFault) {
  EXPECT_TRUE(codec::utf8::valid(""));
  EXPECT_TRUE(codec::utf8::valid("plain ascii"));
  EXPECT_TRUE(codec::utf8::valid("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));  // é € 😀
  EXPECT_TRUE(codec::utf8::valid("\xF4\x8F\xBF\xBF"));                      // U+10FFFF
  for (const char* bad : {"\x80", "\xC0\xAF", "\xC3", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "a\xE2\x82"})
    EXPECT_FALSE(codec::utf8::valid(bad)) << bad;
}

TEST(Utf8, CountsAndCutsInScalars) {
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
  for (int i = 0; i < 300; ++i) {
    auto back = codec::base64::decode(codec::base64::encode(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    bytes += static_cast<char>(i * 37);
  }
  for (const char* bad : {"Zm9", "Zm9v YmFy", "Zg=a", "Z===", "Zh==", "Zm9=Zm9v", "****"})
    EXPECT_FALSE(codec::base64::decode(bad)) << bad;
}

TEST(StrictJson, RefusesRepeatedKeysDepthAndTrailingContent) {
  using codec::strict_json::Fault;
  using codec::strict_json::parse;
  EXPECT_TRUE(codec::strict_json::value(parse(R"({"a":{"b":[1,{"c":2}]}})")));
  EXPECT_EQ(std::get<Fault>(parse(R"({"a":1,"a":2})")), Fault::repeated);
  EXPECT_EQ(std::get<Fault>(parse(R"({"x":{"a":1,"a":2}})")), Fault::repeated);
  EXPECT_TRUE(codec::strict_json::value(parse(R"({"a":{"a":1},"b":{"a":1}})")));
  EXPECT_TRUE(codec::strict_json::value(parse(R"({"a":1,"a":2})", {.repeated_keys = true})));
  EXPECT_EQ(std::get<Fault>(parse(R"({"a":1} x)")), Fault::syntax);
  EXPECT_EQ(std::get<Fault>(parse("\"\xFF\"")), Fault::syntax);
  std::string deep128(128, '['), deep129(129, '[');
  deep128 += std::string(128, ']');
  deep129 += std::string(129, ']');
  EXPECT_TRUE(codec::strict_json::value(parse(deep128)));
  EXPECT_EQ(std::get<Fault>(parse(deep129)), Fault::too_deep);
  // Parsing stops at the first level too deep: megabytes of nesting cost nothing.
  std::string huge(16 << 20, '[');
  EXPECT_EQ(std::get<Fault>(parse(huge + std::string(16 << 20, ']'))), Fault::too_deep);
  EXPECT_EQ(std::get<Fault>(parse(huge)), Fault::too_deep);
}

}  // namespace
