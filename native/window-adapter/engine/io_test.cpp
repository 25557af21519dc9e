// The frame slots and the output batching of the adapter's input and output, in-process.
#include "native/window-adapter/engine/io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace adapter {
namespace {

std::string frame(const std::string& body) { return *framed(body); }

std::string frames(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += frame("{\"n\":" + std::to_string(i) + "}");
  return out;
}

struct AdapterIo : ::testing::Test {
  platform::ManualClock clock{100};
  platform::RunLoop loop{clock};
  std::vector<std::string> writes;
  Io io{loop, clock, [this](std::string_view bytes) { writes.emplace_back(bytes); }};
  std::vector<std::pair<std::string, double>> handled;
  // Each frame is answered with one message.
  Io::Handle answer = [this](std::string_view body, double arrival) {
    handled.emplace_back(std::string(body), arrival);
    io.send(Message::excluded(handled.size()));
  };

  static std::string excluded(std::uint64_t id) { return frame(*Message::excluded(id).json()); }
};

TEST_F(AdapterIo, FramesOfOneReadAreHandledInOneJobAndAnsweredInOneWrite) {
  std::string bytes = frames(3) + frame("{\"n\"").substr(0, 5);  // and the head of a fourth
  EXPECT_EQ(io.received(bytes, answer), std::nullopt);
  clock.advance(0.5);
  EXPECT_TRUE(handled.empty());  // on the main thread only
  loop.runPending();
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[0], (std::pair<std::string, double>{"{\"n\":0}", 100}));  // stamped when split off
  EXPECT_EQ(handled[2].first, "{\"n\":2}");
  EXPECT_EQ(writes, std::vector<std::string>{excluded(1) + excluded(2) + excluded(3)});

  // The rest of the fourth arrives in a read of its own.
  EXPECT_EQ(io.received(frame("{\"n\"").substr(5), answer), std::nullopt);
  loop.runPending();
  EXPECT_EQ(handled.back(), (std::pair<std::string, double>{"{\"n\"", 100.5}));
  EXPECT_EQ(writes.back(), excluded(4));
}

TEST_F(AdapterIo, AFlushOrAFullChunkWritesWhatIsHeldAndOtherMessagesLeaveAtOnce) {
  io.send(Message::excluded(7));  // outside a batch, as the session's first message
  EXPECT_EQ(writes, std::vector<std::string>{excluded(7)});
  writes.clear();

  Io::Handle flushing = [this](std::string_view body, double) {
    io.send(Message::excluded(body.size()));
    if (body == "{\"n\":1}") io.flush();  // about to block
  };
  io.received(frames(3), flushing);
  loop.runPending();
  EXPECT_EQ(writes, (std::vector<std::string>{excluded(7) + excluded(7), excluded(7)}));

  writes.clear();
  const std::string big(Io::kChunk, 'x');
  Io::Handle large = [this, &big](std::string_view, double) { io.send(Message::changed(Change::closedOf(big, "L"))); };
  io.received(frames(2), large);
  loop.runPending();
  ASSERT_EQ(writes.size(), 2u);  // each answer alone fills a chunk
  EXPECT_EQ(writes[0], writes[1]);
  EXPECT_GT(writes[0].size(), Io::kChunk);
}

TEST_F(AdapterIo, SixteenFramesMayWaitAndASeventeenthEndsTheInput) {
  EXPECT_EQ(io.received(frames(10), answer), std::nullopt);
  EXPECT_EQ(io.received(frames(6), answer), std::nullopt);  // sixteen waiting
  loop.runPending();                                       // handled: their slots are free again
  EXPECT_EQ(handled.size(), 16u);
  EXPECT_EQ(io.received(frames(16), answer), std::nullopt);
  EXPECT_EQ(io.received(frames(1), answer), 1);
}

TEST_F(AdapterIo, AnOverlongFrameEndsTheInputAndTheEndOfInputIsStatusZero) {
  std::string head(4, '\0');
  std::uint32_t length = FrameReader::maxFrame + 1;
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>(length >> (8 * i));
  EXPECT_EQ(io.received(head, answer), 1);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string bytes = frames(2);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  Io fresh(loop, clock, [](std::string_view) {});
  EXPECT_EQ(fresh.readFrom(ends[0], answer), 0);
  ::close(ends[0]);
  loop.runPending();
  EXPECT_EQ(handled.size(), 2u);
}

}  // namespace
}  // namespace adapter
