// Local-channel frames off a stream: the reader gives the same frames, and
// ends the same way, however the stream cuts its bytes, and they are the frames
// a plain walk over the length prefixes finds. It never asks for a byte it
// does not need: when a frame (or a refused length) is complete it has read no
// further than the piece that completed it, and it asks nothing after the end.
//
// Input: two bytes of read limit (little-endian: up to 65,535, enough for
// bodies larger than the reader's block, while a made-up length never costs a
// piece of a megabyte), one byte that seeds the cuts, then the stream.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "codec/length_prefix.h"
#include "fuzz/check.h"
#include "local-channel/frame.h"

namespace {

namespace frame = local_channel::frame;

// One step of the reading: a body, the clean end, a refused length, or the
// stream ending inside a frame. `at`: where the step's bytes end.
struct Step {
  enum class Kind { Body, End, TooLarge, Eof } kind;
  std::string body;
  std::uint64_t length = 0;
  std::size_t at = 0;
  bool operator==(const Step& o) const {
    return kind == o.kind && body == o.body && length == o.length;
  }
};

std::vector<Step> walk(std::string_view stream, std::size_t limit) {
  std::vector<Step> steps;
  std::size_t pos = 0;
  for (;;) {
    if (pos == stream.size()) return steps.push_back({Step::Kind::End, {}, 0, pos}), steps;
    if (stream.size() - pos < 4) return steps.push_back({Step::Kind::Eof, {}, 0, stream.size()}), steps;
    const std::uint64_t n = codec::length_prefix::decode(stream.data() + pos);
    if (n > limit) return steps.push_back({Step::Kind::TooLarge, {}, n, pos + 4}), steps;
    if (stream.size() - pos - 4 < n) return steps.push_back({Step::Kind::Eof, {}, 0, stream.size()}), steps;
    steps.push_back({Step::Kind::Body, std::string(stream.substr(pos + 4, n)), 0, pos + 4 + n});
    pos += 4 + n;
  }
}

// A stream that hands out its bytes in pieces ending at the given cuts (and
// never more than the reader's buffer takes), each read completing later.
class CutStream {
 public:
  using executor_type = asio::any_io_executor;

  CutStream(executor_type executor, std::string_view data, const std::vector<std::size_t>* cuts)
      : executor_(executor), data_(data), cuts_(cuts) {}

  executor_type get_executor() const { return executor_; }
  std::size_t position() const { return pos_; }
  // The first cut at or after `at`.
  std::size_t cut_after(std::size_t at) const { return *std::lower_bound(cuts_->begin(), cuts_->end(), at); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(std::error_code, std::size_t)>(
        [this](auto handler, const Buffers& buffers) {
          FUZZ_CHECK(!ended_);  // nothing is asked after the end was given
          std::error_code error;
          std::size_t n = 0;
          if (pos_ == data_.size()) {
            error = asio::error::eof;
            ended_ = true;
          } else {
            const std::size_t upto = *std::upper_bound(cuts_->begin(), cuts_->end(), pos_);
            n = asio::buffer_copy(buffers, asio::buffer(data_.data() + pos_, upto - pos_));
            pos_ += n;
          }
          asio::post(executor_, [handler = std::move(handler), error, n]() mutable { std::move(handler)(error, n); });
        },
        token, buffers);
  }

 private:
  executor_type executor_;
  std::string_view data_;
  const std::vector<std::size_t>* cuts_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

asio::awaitable<void> read_all(frame::Reader<CutStream>& reader, std::size_t limit, std::vector<Step>& steps) {
  for (;;) {
    auto next = co_await reader.next(limit);
    const std::size_t at = reader.stream().position();
    if (auto* body = std::get_if<std::string_view>(&next)) {
      steps.push_back({Step::Kind::Body, std::string(*body), 0, at});
      continue;
    }
    if (std::holds_alternative<frame::End>(next)) {
      steps.push_back({Step::Kind::End, {}, 0, at});
      co_return;
    }
    const auto& error = std::get<frame::FrameError>(next);
    if (error.kind() == frame::FrameError::Case::TooLarge) {
      steps.push_back({Step::Kind::TooLarge, {}, error.length(), at});
    } else {
      FUZZ_CHECK(error.kind() == frame::FrameError::Case::Io);
      FUZZ_CHECK(error.io_error().kind == frame::IoError::Kind::unexpected_eof);
      steps.push_back({Step::Kind::Eof, {}, 0, at});
    }
    co_return;
  }
}

void check_cut(asio::io_context& io, std::string_view stream, std::size_t limit, std::vector<std::size_t> cuts,
               const std::vector<Step>& expected) {
  cuts.push_back(stream.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  io.restart();
  frame::Reader<CutStream> reader(CutStream(io.get_executor(), stream, &cuts));
  std::vector<Step> steps;
  asio::co_spawn(io, read_all(reader, limit, steps), asio::detached);
  io.run();
  FUZZ_CHECK(steps == expected);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // A frame or a refused length is given once its bytes are in, without another read.
    if (expected[i].kind == Step::Kind::Body || expected[i].kind == Step::Kind::TooLarge)
      FUZZ_CHECK(steps[i].at <= reader.stream().cut_after(expected[i].at));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t limit = data[0] | (std::size_t(data[1]) << 8);
  std::uint32_t seed = data[2] * 2654435761u + 1;
  const std::string_view stream = fuzz::bytes(data + 3, size - 3);
  const auto expected = walk(stream, limit);
  static asio::io_context io;

  check_cut(io, stream, limit, {}, expected);  // all at once
  if (stream.size() <= 64) {
    std::vector<std::size_t> every(stream.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i + 1;
    check_cut(io, stream, limit, std::move(every), expected);
  }
  // Pieces of mixed sizes, some across the reader's block.
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0; at < stream.size();) {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t scale = std::size_t(1) << ((seed >> 24) % 18);
    at += 1 + (seed >> 8) % scale;
    cuts.push_back(std::min(at, stream.size()));
  }
  check_cut(io, stream, limit, std::move(cuts), expected);
  return 0;
}
