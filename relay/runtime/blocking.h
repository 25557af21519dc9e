// Blocking work (reading standard input, looking up the home folder) on a
// plain detached thread, awaited on the runtime. The thread is never joined:
// a caller that gives up (a time limit) leaves it blocked until the process
// ends. Not std::async, whose future would wait for it at exit.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

namespace runtime {

// Runs `work` on its own thread; true once it has returned, false when the
// caller was cancelled first or no thread could be started.
asio::awaitable<bool> on_thread(std::function<void()> work);

template <class T>
asio::awaitable<std::optional<T>> blocking(std::function<T()> work) {
  auto slot = std::make_shared<std::optional<T>>();
  // Named, not a temporary: g++ 12 may destroy temporaries of a co_await twice.
  std::function<void()> job = [slot, work = std::move(work)] { *slot = work(); };
  const bool done = co_await on_thread(std::move(job));
  if (!done) co_return std::nullopt;
  std::optional<T> out = std::move(*slot);
  co_return out;
}

// All of standard input, or nothing on a read error or past `limit` bytes.
std::optional<std::string> read_all_input(std::size_t limit);

}  // namespace runtime
