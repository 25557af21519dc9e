// Hook input: for every event, the request frame built from any input is a
// frame body that decodes, or there is none; board-hook input likewise never
// throws.
#include "fuzz/check.h"
#include "local-channel/body.h"
#include "relay/hook/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::bytes(data, size);
  for (auto event : {hook::Event::session_start, hook::Event::prompt, hook::Event::tool, hook::Event::stop,
                     hook::Event::idle, hook::Event::wait, hook::Event::session_end}) {
    const auto frame = hook::request_frame(event, input);
    if (!frame) continue;
    const auto decoded = local_channel::frame::Frame::decode(*frame);
    FUZZ_CHECK(std::holds_alternative<local_channel::frame::Frame>(decoded));
  }
  return 0;
}
