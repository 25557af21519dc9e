// The adapter's frame reader: however the bytes are cut into reads, the same
// frames come out in the same order with the same verdict at the end, and no
// frame is longer than what was given.
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "native/window-adapter/wire/frame_reader.h"

namespace {

struct Run {
  std::vector<std::string> frames;
  bool failed = false;
  bool operator==(const Run&) const = default;
};

Run read(std::string_view bytes, std::size_t piece) {
  adapter::FrameReader reader;
  Run run;
  for (std::size_t at = 0; at < bytes.size() && !run.failed; at += piece) {
    reader.append(bytes.substr(at, piece));
    for (;;) {
      auto next = reader.next();
      if (std::holds_alternative<adapter::NeedMore>(next)) break;
      if (std::holds_alternative<adapter::FrameError>(next)) {
        run.failed = true;
        break;
      }
      run.frames.push_back(std::get<std::string>(std::move(next)));
    }
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 7;
  const std::string_view bytes = fuzz::bytes(data + 1, size - 1);
  const Run whole = read(bytes, bytes.size() ? bytes.size() : 1);
  const Run cut = read(bytes, piece);
  FUZZ_CHECK(whole == cut);
  std::size_t total = 0;
  for (const auto& frame : whole.frames) {
    total += frame.size() + 4;
    // Each frame written again is read back alone.
    auto again = adapter::framed(frame);
    FUZZ_CHECK(again && read(*again, again->size()).frames == std::vector<std::string>{frame});
  }
  FUZZ_CHECK(total <= bytes.size());
  return 0;
}
