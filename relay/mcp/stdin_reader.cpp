#include "relay/mcp/stdin_reader.h"

#include "posix/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace mcp {
namespace {

constexpr std::uint64_t initial_room = 2;

// Wakes the thread out of its wait for input: owns the write end of the wake
// socket, writes one "!" and closes it. A socket, not a pipe, so a late wake
// after the thread closed its end cannot raise SIGPIPE.
class Waker {
 public:
  explicit Waker(int fd) : fd_(fd) {}
  void wake() {
    if (!fd_) return;
    while (::send(fd_.get(), "!", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
    fd_.reset();
  }

 private:
  posix::UniqueFd fd_;
};

// What the reader thread and the consumer share. The mutex guards all of it;
// the thread waits on `room_changed` for room.
struct Gate {
  std::mutex mutex;
  std::condition_variable room_changed;
  std::optional<Waker> waker;
  std::uint64_t room = initial_room;
  bool stop = false;
  bool blocking = false;
  // The chunk channel: filled by the thread, ended when the thread is done.
  std::deque<std::string> chunks;
  bool ended = false;
  // Tells the consumer's runtime that chunks or the end arrived; called under
  // the mutex and only while stop is not set (the consumer is still there).
  std::function<void()> notify;
  // Times the thread went to wait, for room or for input; a test waits on it.
  std::uint64_t waits = 0;
  std::condition_variable waited;

  void note_wait() {
    ++waits;
    waited.notify_all();
  }

  bool wait_for_room() {
    std::unique_lock lock(mutex);
    if (room == 0 && !stop) note_wait();
    room_changed.wait(lock, [&] { return room > 0 || stop; });
    if (stop) return false;
    --room;
    return true;
  }

  // Installs the waker; false when stop was already asked for.
  bool wake_with(Waker w) {
    std::lock_guard lock(mutex);
    waker = std::move(w);
    return !stop;
  }

  // Under the mutex: asks the thread to end at its next check.
  void request_stop() {
    stop = true;
    if (waker) {
      waker->wake();
      waker.reset();
    }
    room_changed.notify_all();
  }
};

// The consumer's side of the wake-up: the thread posts to the runtime, which
// cancels the timer the consumer waits on.
struct Arrival {
  explicit Arrival(const asio::any_io_executor& executor) : timer(executor) {}
  asio::steady_timer timer;
};

enum class Readable { ready, stop, failed };

Readable readable(int fd, int wake) {
  pollfd fds[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Readable::failed;
    if (fds[0].revents != 0) return Readable::stop;  // a wake wins over data
    if (fds[1].revents != 0) return Readable::ready;  // data, hang-up or error: the read tells
  }
}

enum class Taken { sent, again, end };

// One read of at most one chunk, handed to the channel. In waking mode the
// caller holds the gate's mutex (`held`); in blocking mode it is taken here
// after the read.
Taken take(Gate& gate, int fd, std::string& buffer, std::unique_lock<std::mutex>* held) {
  ssize_t n;
  do n = ::read(fd, buffer.data(), buffer.size());
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // Someone else made the shared description non-blocking: wait again.
    if (held == nullptr) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
    }
    return Taken::again;
  }
  if (n <= 0) return Taken::end;
  std::unique_lock<std::mutex> own;
  if (held == nullptr) own = std::unique_lock(gate.mutex);
  if (gate.stop) return Taken::end;  // the consumer is gone: drop the bytes
  gate.chunks.emplace_back(buffer.data(), static_cast<std::size_t>(n));
  gate.notify();
  return Taken::sent;
}

void read_waiting(Gate& gate, int fd, int wake, std::optional<Waker> waker) {
  bool waking = false;
  if (waker && gate.wake_with(std::move(*waker))) {
    waking = true;
  } else {
    std::lock_guard lock(gate.mutex);
    gate.blocking = true;
    if (gate.stop) return;
  }
  std::string buffer(input_chunk, '\0');
  for (;;) {
    if (!gate.wait_for_room()) return;
    if (waking) {
      {
        std::lock_guard lock(gate.mutex);
        gate.note_wait();
      }
      switch (readable(fd, wake)) {
        case Readable::stop:
          return;
        case Readable::failed: {
          std::lock_guard lock(gate.mutex);
          gate.blocking = true;
          waking = false;
          if (gate.stop) return;
          break;
        }
        case Readable::ready:
          break;
      }
    }
    std::unique_lock lock(gate.mutex);
    if (gate.stop) return;
    Taken taken;
    if (waking) {
      taken = take(gate, fd, buffer, &lock);
    } else {
      lock.unlock();
      taken = take(gate, fd, buffer, nullptr);
      lock.lock();
    }
    if (taken == Taken::end) return;
    if (taken == Taken::again) ++gate.room;  // nothing was read: the credit stays
  }
}

void read_input(Gate& gate, InputSource source) {
  posix::UniqueFd dup(source.duplicate ? ::fcntl(source.fd, F_DUPFD_CLOEXEC, 3) : -1);
  if (!dup) {
    read_waiting(gate, source.fd, -1, std::nullopt);
    return;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    read_waiting(gate, dup.get(), -1, std::nullopt);
    return;
  }
  posix::UniqueFd wake(pair[0]);
  read_waiting(gate, dup.get(), wake.get(), Waker(pair[1]));
}

}  // namespace

struct Input::Impl {
  asio::any_io_executor executor;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<Arrival> arrival;
  std::string current;
  std::size_t position = 0;
  bool owes_room = false;
  bool finished = false;  // stop() gave the bytes back
  bool interrupted = false;
  bool waiting = false;
  std::thread thread;
  // On the event loop: the duplicate, the flags it had, and how it is read.
  std::optional<asio::posix::stream_descriptor> stream;
  int flags = 0;
  bool socket = false;
  bool nonblocking = false;  // O_NONBLOCK set by us, to be put back
  // What each read lands in: never zeroed, since a read of a few bytes must
  // not cost a clearing of the whole chunk.
  std::unique_ptr<char[]> chunk;
  bool at_end = false;

  void close_stream() {
    if (!stream) return;
    if (nonblocking) ::fcntl(stream->native_handle(), F_SETFL, flags);
    stream.reset();
  }

  ssize_t read_now(char* into, std::size_t n);
  asio::awaitable<std::optional<std::string_view>> poll_stream();

  ~Impl() {
    close_stream();
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(gate->mutex);
      gate->request_stop();
    }
    thread.detach();
  }
};

Input::Input(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

bool Input::waited_for_test(std::uint64_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->gate->mutex);
  return impl_->gate->waited.wait_for(lock, limit, [&] { return impl_->gate->waits >= count; });
}

std::uint64_t Input::room_for_test() {
  std::lock_guard lock(impl_->gate->mutex);
  return impl_->gate->room;
}
Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&&) noexcept = default;
Input::~Input() = default;

std::optional<Input> Input::stdin(asio::any_io_executor executor, std::string pending) {
  if (auto on_loop = watch(executor, pending, 0)) return on_loop;
  return start(std::move(executor), std::move(pending), InputSource{});
}

std::optional<Input> Input::watch(asio::any_io_executor executor, std::string pending, int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) return std::nullopt;
  posix::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!copy) return std::nullopt;
  const int flags = ::fcntl(copy.get(), F_GETFL);
  if (flags < 0) return std::nullopt;
  asio::posix::stream_descriptor stream(executor);
  asio::error_code error;
  stream.assign(copy.get(), error);
  if (error) return std::nullopt;
  copy.release();  // the stream owns it now
  // Asio turns O_NONBLOCK on before it waits; let it think so once, then put
  // the description back: epoll does not need it, and the reads ask for no
  // waiting themselves.
  stream.non_blocking(true, error);
  ::fcntl(stream.native_handle(), F_SETFL, flags);
  if (error) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->executor = executor;
  impl->current = std::move(pending);
  impl->stream.emplace(std::move(stream));
  impl->flags = flags;
  impl->socket = S_ISSOCK(status.st_mode);
  return Input(std::move(impl));
}

// One read that never waits: recv with MSG_DONTWAIT on a socket, RWF_NOWAIT
// on a pipe; a kernel without the latter gets O_NONBLOCK on the description
// until the reader stops.
ssize_t Input::Impl::read_now(char* into, std::size_t n) {
  const int fd = stream->native_handle();
  for (;;) {
    ssize_t got;
    if (socket) {
      got = ::recv(fd, into, n, MSG_DONTWAIT);
    } else if (!nonblocking) {
      iovec part{into, n};
      got = ::preadv2(fd, &part, 1, -1, RWF_NOWAIT);
      if (got < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) {
        if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
        nonblocking = true;
        continue;
      }
    } else {
      got = ::read(fd, into, n);
    }
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// One read of at most a chunk whenever the current one is used up, and a
// wait for readiness only when the descriptor has nothing: a cancelled wait
// has taken nothing.
asio::awaitable<std::optional<std::string_view>> Input::Impl::poll_stream() {
  for (;;) {
    if (position < current.size()) co_return std::string_view(current).substr(position);
    if (finished || at_end || !stream) co_return std::string_view();
    if (!chunk) chunk.reset(new char[input_chunk]);
    position = 0;
    const ssize_t n = read_now(chunk.get(), input_chunk);
    if (n > 0) {
      current.assign(chunk.get(), static_cast<std::size_t>(n));
      continue;
    }
    current.clear();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      at_end = true;
      co_return std::string_view();
    }
    if (std::exchange(interrupted, false)) co_return std::nullopt;
    waiting = true;
    co_await stream->async_wait(asio::posix::descriptor_base::wait_read,
                                asio::experimental::as_tuple(asio::use_awaitable));
    waiting = false;
    if (std::exchange(interrupted, false)) co_return std::nullopt;
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return std::nullopt;
  }
}

std::optional<Input> Input::start(asio::any_io_executor executor, std::string pending, InputSource source) {
  auto impl = std::make_unique<Impl>();
  impl->executor = executor;
  impl->arrival = std::make_shared<Arrival>(executor);
  impl->current = std::move(pending);
  std::weak_ptr<Arrival> arrival = impl->arrival;
  impl->gate->notify = [executor, arrival] {
    asio::post(executor, [arrival] {
      if (auto a = arrival.lock()) a->timer.cancel();
    });
  };
  try {
    impl->thread = std::thread([gate = impl->gate, source] {
      ::pthread_setname_np(::pthread_self(), "relay-input");
      try {
        read_input(*gate, source);
      } catch (...) {
      }
      std::lock_guard lock(gate->mutex);
      gate->ended = true;
      if (!gate->stop) gate->notify();
      gate->room_changed.notify_all();
    });
  } catch (...) {
    return std::nullopt;
  }
  return Input(std::move(impl));
}

asio::awaitable<std::optional<std::string_view>> Input::poll_fill_buf() {
  Impl& in = *impl_;
  if (in.stream) co_return co_await in.poll_stream();
  for (;;) {
    if (in.position < in.current.size()) co_return std::string_view(in.current).substr(in.position);
    if (in.owes_room) {
      in.owes_room = false;
      std::lock_guard lock(in.gate->mutex);
      ++in.gate->room;
      in.gate->room_changed.notify_all();
    }
    {
      std::lock_guard lock(in.gate->mutex);
      if (!in.gate->chunks.empty()) {
        in.current = std::move(in.gate->chunks.front());
        in.gate->chunks.pop_front();
        in.position = 0;
        in.owes_room = true;
        continue;
      }
      if (in.gate->ended || in.finished) co_return std::string_view();
    }
    // The thread posts after it queued under the mutex, so a chunk that
    // arrived since the check above still cancels this wait.
    if (std::exchange(in.interrupted, false)) co_return std::nullopt;
    in.arrival->timer.expires_at(asio::steady_timer::time_point::max());
    in.waiting = true;
    co_await in.arrival->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    in.waiting = false;
    if (std::exchange(in.interrupted, false)) co_return std::nullopt;
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return std::nullopt;
  }
}

void Input::consume(std::size_t n) {
  Impl& in = *impl_;
  in.position = std::min(in.current.size(), in.position + n);
}

void Input::interrupt() {
  Impl& in = *impl_;
  in.interrupted = true;
  if (!in.waiting) return;
  if (in.stream) {
    in.stream->cancel();
  } else {
    in.arrival->timer.cancel();
  }
}

std::optional<std::string> Input::stop() {
  Impl& in = *impl_;
  if (in.stream || !in.arrival) {
    std::string rest = in.current.substr(std::min(in.position, in.current.size()));
    in.current.clear();
    in.position = 0;
    in.close_stream();
    in.finished = true;
    return rest;
  }
  {
    std::lock_guard lock(in.gate->mutex);
    // A thread that may sit in a read that cannot be interrupted would lose
    // whatever it reads next: refuse.
    if (in.gate->blocking) return std::nullopt;
    in.gate->request_stop();
  }
  if (in.thread.joinable()) in.thread.join();
  std::string rest = in.current.substr(std::min(in.position, in.current.size()));
  in.current.clear();
  in.position = 0;
  in.owes_room = false;
  std::lock_guard lock(in.gate->mutex);
  for (auto& chunk : in.gate->chunks) rest += chunk;
  in.gate->chunks.clear();
  in.finished = true;
  return rest;
}

}  // namespace mcp
