#include "tests/testkit/standin.h"

#include <fstream>
#include <stdexcept>
#include <thread>

namespace testkit {

using Clock = std::chrono::steady_clock;

Standin::Standin(const std::string& home, const std::string& script_json)
    : dir_(std::make_unique<TempDir>()),
      record_(dir_->path() + "/frames.jsonl"),
      socket_(home + "/Library/Application Support/dev.quorvandel.desktop/channel/s") {
  // The record file lies in dir_, which is declared before process_ and so is destroyed after it.
  process_ = std::make_unique<Process>(
      "desktop-standin", std::vector<std::string>{"--home", home, "--script-json", script_json, "--record", record_});
  // Six bytes are exactly "ready" plus the newline.
  auto ready = process_->read(6, 10s);
  if (ready != "ready\n") throw std::runtime_error("desktop-standin did not start: " + process_->read_stderr(1s));
}

std::vector<nlohmann::json> Standin::records() const {
  std::vector<nlohmann::json> lines;
  std::ifstream in(record_);
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions off, a line that does not parse, such as one still being written, is
    // skipped; a later call can pick it up whole.
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
  }
  return lines;
}

std::vector<std::string> Standin::frames(std::size_t count, Duration limit) const {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    std::vector<std::string> bodies;
    for (auto& line : records())
      if (line.contains("body")) bodies.push_back(line["body"].get<std::string>());
    // Checked after reading, so even a zero limit gives one look. The result may hold more than
    // count bodies, or fewer at the deadline.
    if (bodies.size() >= count || Clock::now() >= deadline) return bodies;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> Standin::frames_of(int conn) const {
  std::vector<std::string> bodies;
  // A record without "conn" counts as 0, which matches no connection numbered from 1.
  for (auto& line : records())
    if (line.value("conn", 0) == conn && line.contains("body")) bodies.push_back(line["body"].get<std::string>());
  return bodies;
}

std::size_t Standin::accepted() const {
  std::size_t n = 0;
  for (auto& line : records()) n += line.contains("accept");
  return n;
}

std::size_t Standin::ended() const {
  std::size_t n = 0;
  for (auto& line : records()) n += line.contains("end");
  return n;
}

bool Standin::wait_ended(std::size_t count, Duration limit) const {
  const auto deadline = Clock::now() + limit;
  while (ended() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testkit
