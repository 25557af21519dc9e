#include "native/window-adapter/engine/io.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "codec/length_prefix.h"
#include "native/window-adapter/wire/json_out.h"

namespace adapter {
namespace {

struct Arrived {
  std::string body;
  double arrival;
};

}  // namespace

Io::Io(platform::RunLoop& main, platform::Clock& clock, Write write)
    : main_(main), clock_(clock), write_(std::move(write)) {}

int Io::readFrom(int fd, const Handle& handle) {
  std::vector<char> buffer(kChunk, 0);
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    if (auto status = received(std::string_view(buffer.data(), static_cast<std::size_t>(n)), handle)) return *status;
  }
}

std::optional<int> Io::received(std::string_view bytes, const Handle& handle) {
  reader_.append(bytes);
  std::vector<Arrived> arrived;
  while (true) {
    auto next = reader_.next();
    if (std::holds_alternative<FrameError>(next)) return 1;
    if (std::holds_alternative<NeedMore>(next)) break;
    if (waiting_.fetch_add(1) >= kSlots) return 1;
    arrived.push_back({std::get<std::string>(std::move(next)), clock_.uptime()});
  }
  if (arrived.empty()) return std::nullopt;
  main_.post([this, handle, arrived = std::move(arrived)] {
    batching_ = true;
    for (const auto& frame : arrived) {
      handle(frame.body, frame.arrival);
      waiting_.fetch_sub(1);
    }
    batching_ = false;
    flush();
  });
  return std::nullopt;
}

bool Io::send(const Message& message) {
  auto body = message.json();
  if (!body || !fitsFrame(body->size())) return false;
  // Framed straight into the held bytes, whose room is kept from one batch to the
  // next: a large answer is copied once on its way out.
  codec::length_prefix::append_framed(held_, *body);
  if (!batching_ || held_.size() >= kChunk) flush();
  return true;
}

void Io::flush() {
  if (held_.empty()) return;
  write_(held_);
  held_.clear();
}

}  // namespace adapter
