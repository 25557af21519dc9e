/*
 * Feeds FrameReader streams cut at awkward places and checks what next() returns after each
 * append. It covers partial headers, empty bodies, the size limit on both sides and a long run of
 * small appends. The prefix written by framed() is checked against literal bytes.
 */
#include "native/window-adapter/wire/frame_reader.h"

#include <gtest/gtest.h>

#include "native/window-adapter/wire/json_out.h"

namespace adapter {
namespace {

using Next = std::variant<NeedMore, std::string, FrameError>;

// Spells the little-endian prefix out independently of the codec: maxFrame, 0x04000000, becomes 00
// 00 00 04.
std::string header(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                     static_cast<char>((n >> 16) & 0xff), static_cast<char>(n >> 24)};
}

TEST(FrameReaderTest, CutsFramesOutOfTheStream) {
  FrameReader reader;
  EXPECT_TRUE(reader.isEmpty());
  // Explicit lengths keep the zero bytes, which would otherwise end the literal.
  reader.append(std::string("\x03\x00\x00", 3));
  EXPECT_EQ(reader.next(), Next{NeedMore{}});
  EXPECT_FALSE(reader.isEmpty());
  // The header now reads 3 but only "ab" has arrived. The literal is split because \x would take a
  // and b as hex digits.
  reader.append(std::string("\x00" "ab", 3));
  EXPECT_EQ(reader.next(), Next{NeedMore{}});
  // One append finishes "abc", adds an empty frame and "xy", and leaves "hello" cut after two
  // letters.
  reader.append("c" + header(0) + header(2) + "xy" + header(5) + "he");
  EXPECT_EQ(reader.next(), Next{std::string("abc")});
  EXPECT_EQ(reader.next(), Next{std::string()});
  EXPECT_EQ(reader.next(), Next{std::string("xy")});
  EXPECT_EQ(reader.next(), Next{NeedMore{}});
  reader.append("llo");
  EXPECT_EQ(reader.next(), Next{std::string("hello")});
  EXPECT_EQ(reader.next(), Next{NeedMore{}});
  EXPECT_TRUE(reader.isEmpty());
}

TEST(FrameReaderTest, LargestFrameWaitsAndOneMoreIsRefusedAtOnce) {
  FrameReader reader;
  reader.append(header(FrameReader::maxFrame));
  EXPECT_EQ(reader.next(), Next{NeedMore{}});
  reader.append(std::string(FrameReader::maxFrame - 1, 'a'));
  EXPECT_EQ(reader.next(), Next{NeedMore{}});
  reader.append("b");
  auto body = reader.next();
  ASSERT_TRUE(std::holds_alternative<std::string>(body));
  EXPECT_EQ(std::get<std::string>(body).size(), FrameReader::maxFrame);
  EXPECT_EQ(std::get<std::string>(body).back(), 'b');

  reader.append(header(FrameReader::maxFrame + 1));
  EXPECT_EQ(reader.next(), Next{FrameError{67108865}});
  EXPECT_EQ(reader.next(), Next{FrameError{67108865}});  // the buffer stays as it was
  // A new reader is needed, as the refused header still blocks the first one. The length stays
  // positive because FrameError holds 64 bits.
  FrameReader top;
  top.append(header(0xffffffff));
  EXPECT_EQ(top.next(), Next{FrameError{4294967295}});
}

TEST(FrameReaderTest, ManySmallAppendsKeepEveryByte) {
  // Enough traffic to pass the compaction point several times.
  FrameReader reader;
  std::string stream;
  for (int i = 0; i < 5000; ++i) {
    // Length and letter follow from the index, so a lost or reordered frame shows up: frame 100 is
    // "www".
    std::string body(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    stream += header(static_cast<std::uint32_t>(body.size())) + body;
  }
  int seen = 0;
  // Seven-byte pieces cut through headers and bodies alike; substr shortens the last piece.
  for (std::size_t at = 0; at < stream.size(); at += 7) {
    reader.append(std::string_view(stream).substr(at, 7));
    for (;;) {
      auto next = reader.next();
      if (!std::holds_alternative<std::string>(next)) break;
      const std::string& body = std::get<std::string>(next);
      ASSERT_EQ(body, std::string(static_cast<std::size_t>(seen % 97), static_cast<char>('a' + seen % 26)));
      ++seen;
    }
  }
  EXPECT_EQ(seen, 5000);
  EXPECT_TRUE(reader.isEmpty());
}

TEST(FrameReaderTest, FramedPrefixesTheLength) {
  EXPECT_EQ(framed(""), std::string(4, '\0'));
  EXPECT_EQ(framed("abc"), std::string("\x03\x00\x00\x00" "abc", 7));
  // 300 is 0x012c, so the low byte 2c comes first.
  EXPECT_EQ(framed(std::string(300, 'z'))->substr(0, 4), std::string("\x2c\x01\x00\x00", 4));
  // Bodies of 4 GiB or more cannot be framed; the limit itself is checked here.
  EXPECT_TRUE(fitsFrame(0xffffffffull));
  EXPECT_FALSE(fitsFrame(0x100000000ull));
}

}  // namespace
}  // namespace adapter
