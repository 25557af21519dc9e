// The probe of a candidate program file: start it with "--probe" and judge
// its one-line answer; and the answer this program gives when probed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace restart {

// {"catalog":<revision>,"handover":1,"relay":"quorvandel","relayHooks":1,"version":"0.0.0"}
std::string answer(std::uint64_t catalog_revision);

struct ProbeLimits {
  std::chrono::steady_clock::duration time = std::chrono::seconds(10);  // start to exit
  std::size_t output = 4096;                                            // bytes of answer
};

// Only a file owned by the effective user or root, and writable by neither
// group nor others, may be started as a newer copy of this program.
bool trusted_file(const std::string& path);

// Starts `path --probe` with a cleaned environment (no handover, no WSL
// proof) and gives its standard output when it exited 0 within the limits.
// A cancelled probe kills and reaps the child.
asio::awaitable<std::optional<std::string>> run_probe(std::string path, ProbeLimits limits);

// True when `output` is an acceptable probe answer.
bool accepts(std::string_view output);

// run_probe then accepts; false for an untrusted file.
asio::awaitable<bool> probe(std::string path, ProbeLimits limits);

}  // namespace restart
