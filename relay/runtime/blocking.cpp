#include "relay/runtime/blocking.h"

#include "posix/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace runtime {
namespace {

// Shared by the thread and the waiter; whoever lets go last closes the eventfd.
struct Shared {
  posix::UniqueFd event;
  std::mutex mutex;
  bool done = false;
};

}  // namespace

asio::awaitable<bool> on_thread(std::function<void()> work) {
  auto shared = std::make_shared<Shared>();
  shared->event.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared->event) co_return false;
  int mine = ::fcntl(shared->event.get(), F_DUPFD_CLOEXEC, 0);
  if (mine < 0) co_return false;
  asio::posix::stream_descriptor wake(co_await asio::this_coro::executor, mine);
  try {
    std::thread([shared, work = std::move(work)] {
      work();
      {
        std::lock_guard lock(shared->mutex);
        shared->done = true;
      }
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(shared->event.get(), &one, sizeof one);
    }).detach();
  } catch (const std::system_error&) {
    co_return false;
  }
  for (;;) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->done) co_return true;
    }
    auto [ec] = co_await wake.async_wait(asio::posix::stream_descriptor::wait_read, asio::experimental::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) co_return false;
    if (ec) co_return false;
  }
}

std::optional<std::string> read_all_input(std::size_t limit) {
  std::string input;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n == 0) return input;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a parent left it non-blocking
        pollfd p{STDIN_FILENO, POLLIN, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return std::nullopt;
    }
    if (input.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    input.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace runtime
