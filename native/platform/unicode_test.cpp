#include "native/platform/unicode.h"

#include <gtest/gtest.h>

#include "native/platform/image.h"
#include "native/platform/random.h"
#include "native/platform/sha256.h"

namespace platform {
namespace {

TEST(Unicode, LowercasingIsFullAndPerScalar) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ABC xyz", "abc xyz"},
      {"\xC3\x9C" "BER", "\xC3\xBC" "ber"},           // Ü
      {"\xC4\xB0", "i\xCC\x87"},                    // İ: two scalars
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},      // ΣΣ: no final-sigma rule
      {"\xC3\x9F", "\xC3\x9F"},                      // ß stays
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},      // Deseret, outside the BMP
      {"a\xFF" "B", "a\xEF\xBF\xBD" "b"},            // invalid byte becomes U+FFFD
  };
  for (auto& c : cases) EXPECT_EQ(unicode::lowercased(c.in), c.out) << c.in;
  EXPECT_EQ(unicode::asciiLowercased("\xC3\x9C" "AB"), "\xC3\x9C" "ab");
}

TEST(Unicode, WhiteSpaceAndScalarCounts) {
  EXPECT_TRUE(unicode::isWhiteSpace(0x00A0));
  EXPECT_TRUE(unicode::isWhiteSpace(0x3000));
  EXPECT_TRUE(unicode::isWhiteSpace(0x2028));
  EXPECT_FALSE(unicode::isWhiteSpace(0x200B));  // zero width space is not White_Space
  EXPECT_TRUE(unicode::allWhiteSpace(" \t\xC2\xA0\xE3\x80\x80"));
  EXPECT_TRUE(unicode::allWhiteSpace(""));
  EXPECT_FALSE(unicode::allWhiteSpace(" x "));
  EXPECT_EQ(unicode::scalarCount("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(unicode::scalarCount("\xE2\x82"), 2u);  // a cut sequence: each byte one U+FFFD
  // Bytes that never start a sequence (C0, C1, F5 to FF) are one U+FFFD each, and so are
  // the continuation bytes after them.
  for (const char* invalid : {"\xF8\x80\x80", "\xFF\x80\x80", "\xF5\x80\x80", "\xC0\x80\x80"})
    EXPECT_EQ(unicode::scalars(invalid), std::u32string(3, U'\xFFFD')) << invalid;
  EXPECT_EQ(unicode::lowercased("\xFF\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Unicode, NormalisationAndFoldingParts) {
  EXPECT_EQ(unicode::nfc("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(unicode::nfd("\xC3\xA9"), "e\xCC\x81");
  EXPECT_TRUE(unicode::isNonspacingMark(0x0301));
  EXPECT_FALSE(unicode::isNonspacingMark('e'));
  EXPECT_EQ(unicode::uppercaseWhenSingle(U'a'), U'A');
  EXPECT_EQ(unicode::uppercaseWhenSingle(U'\u00DF'), U'\u00DF');  // ß uppercases to "SS"
}

TEST(RealParts, PngRoundTripKeepsPremultipliedPixels) {
  Image image{2, 1, {255, 0, 0, 255, 64, 32, 0, 128}};
  auto png = encodePng(image);
  ASSERT_TRUE(png);
  auto back = decodePng(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 2u);
  EXPECT_EQ(back->height, 1u);
  EXPECT_EQ(back->rgba, image.rgba);
  EXPECT_FALSE(decodePng("not a png"));
  EXPECT_FALSE(decodePng(png->substr(0, png->size() / 2)));
  EXPECT_FALSE(encodePng(Image{}));
}

TEST(RealParts, Sha256AndRandom) {
  Digest digest = sha256("abc");
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
  std::uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(systemRandom().fill(a));
  ASSERT_TRUE(systemRandom().fill(b));
  EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

}  // namespace
}  // namespace platform
