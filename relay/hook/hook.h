// The "hook" role: answers the hook calls of Vivira Code and Codex. It tells
// the desktop app about the moment and prints the Board's hint when messages
// wait; everything up to the hint happens within 1 s of the program's start.
// It never fails its host: status 0, or 2 when "wait" is woken.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <asio/io_context.hpp>

#include "local-channel/wsl.h"

namespace hook {

// Counted from the program's start: the answer, and a hint printed, within
// `answer`; a "wait" held at most until `wait`, 30 s short of a day.
struct Limits {
  std::chrono::steady_clock::duration answer = std::chrono::seconds(1);
  std::chrono::steady_clock::duration wait = std::chrono::seconds(86'370);
};

int run(asio::io_context& runtime, std::optional<std::string> event, std::chrono::steady_clock::time_point started,
        std::optional<local_channel::wsl::WslProof> proof, Limits limits = {});

}  // namespace hook
