// Pushes frames through the relay's native-messaging host, between this
// program as the browser (pipes) and an in-process desktop app (the channel
// socket), and prints figures and ratios:
//   - 1,000 small round trips, beside the same exchange through a minimal
//     copy loop over the same kind of pipes and socket;
//   - one 60 MiB message, beside `cat` over a pipe and nlohmann's json::accept
//     of the same bytes, with the host's peak memory.
//
//   bench-native-host [path/to/quorvandel-relay]     (default: the one built beside it)
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/length_prefix.h"
#include "relay/runtime/write_all.h"
#include "tests/testkit/process.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

using codec::length_prefix::framed;

// A body of up to the string's size is read into it without resizing it.
bool read_frame(int fd, std::string& body, std::size_t& size) {
  unsigned char length[4];
  if (!read_all(fd, reinterpret_cast<char*>(length), 4)) return false;
  size = codec::length_prefix::decode(length);
  if (size > body.size()) body.resize(size);
  return read_all(fd, body.data(), size);
}

// The desktop app: answers the hello, then turns every request into a reply
// with the same id and body (by rewriting its type), and notes when a frame
// larger than 1 MiB has arrived whole. It reads into memory made ready
// beforehand, as the reader of cat's output does: the receivers' own first
// touch of their memory is no part of either figure.
struct Desktop {
  std::string path;
  int listener = -1;
  std::atomic<long long> big_arrived{0};  // steady-clock ticks
  std::thread thread;

  explicit Desktop(const std::string& home) {
    auto folder = std::filesystem::path(home) / "Library/Application Support/dev.quorvandel.desktop/channel";
    std::filesystem::create_directories(folder);
    path = (folder / "s").string();
    ::unlink(path.c_str());
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) || ::listen(listener, 8)) {
      std::perror("bind");
      std::exit(1);
    }
  }

  void serve_one(std::size_t room = 0) {
    thread = std::thread([this, room] {
      std::string landing(room, '\0');
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      std::size_t size = 0;
      if (!read_frame(fd, landing, size)) return;
      std::string welcome = framed(R"({"type":"welcome","channel":1})");
      runtime::write_all(fd, welcome);
      while (read_frame(fd, landing, size)) {
        if (size > (1 << 20)) {
          big_arrived = Clock::now().time_since_epoch().count();
          continue;
        }
        std::string body = landing.substr(0, size);
        auto at = body.find("\"request\"");
        if (at == std::string::npos) continue;
        body.replace(at, 9, "\"reply\"");
        std::string reply = framed(body);
        runtime::write_all(fd, reply);
      }
      ::close(fd);
    });
  }
};

// The host (or a baseline) on pipes, with only HOME and PATH set.
std::unique_ptr<testkit::Process> start(const std::string& program, std::vector<std::string> args,
                                        const std::string& home) {
  testkit::Options options = testkit::with_home(home);
  options.clean_env = true;
  options.env.emplace_back("PATH", "/usr/bin:/bin");
  return std::make_unique<testkit::Process>(program, std::move(args), options);
}

// Closes standard input and waits for the child's exit.
const rusage& finish(testkit::Process& child) {
  child.close_stdin();
  if (!child.wait(testkit::Duration(60000))) {
    std::fprintf(stderr, "the child did not exit\n");
    std::exit(1);
  }
  return child.usage();
}

double cpu_ms(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The baseline: connects, says hello, drops the welcome, then copies bytes
// both ways with two plain loops.
int copy_loop(const char* path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a)) return 1;
  std::string hello = framed(R"({"type":"hello","channel":1,"role":"browser","origin":")" + origin + "\"}");
  runtime::write_all(fd, hello);
  std::string welcome;
  std::size_t size = 0;
  read_frame(fd, welcome, size);
  std::thread back([fd] {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0 || !runtime::write_all(1, {buffer, static_cast<std::size_t>(n)})) break;
    }
    std::_Exit(0);
  });
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0 || !runtime::write_all(fd, {buffer, static_cast<std::size_t>(n)})) break;
  }
  std::_Exit(0);
}

std::vector<double> round_trips(testkit::Process& child, int count) {
  std::vector<double> times;
  for (int i = 0; i < count + 50; ++i) {
    std::string request = framed(R"({"type":"request","id":)" + std::to_string(i + 1) +
                                 R"(,"body":{"tool":"capture_inspect","arguments":{"app":"Notes"}}})");
    auto start = Clock::now();
    child.write(request);
    if (!child.read_frame(testkit::Duration(10000))) {
      std::fprintf(stderr, "no reply\n");
      std::exit(1);
    }
    if (i >= 50) times.push_back(ms(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc == 3 && std::string(argv[1]) == "--copy-loop") return copy_loop(argv[2]);
  const std::string relay = argc > 1 ? argv[1] : (std::filesystem::path(self_path()).parent_path() / "quorvandel-relay").string();
  testkit::TempDir folder;
  const std::string& home = folder.path();

  // Small round trips through the host, then through the copy loop.
  std::vector<double> host, loop;
  double host_cpu = 0, loop_cpu = 0;
  {
    Desktop desktop(home);
    desktop.serve_one();
    auto child = start(relay, {origin}, home);
    host = round_trips(*child, 1000);
    host_cpu = cpu_ms(finish(*child));
    desktop.thread.join();
    ::close(desktop.listener);
  }
  {
    Desktop desktop(home);
    desktop.serve_one();
    auto child = start(self_path(), {"--copy-loop", desktop.path}, home);
    loop = round_trips(*child, 1000);
    loop_cpu = cpu_ms(finish(*child));
    desktop.thread.join();
    ::close(desktop.listener);
  }
  auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
  auto p99 = [](const std::vector<double>& v) { return v[v.size() * 99 / 100]; };
  std::printf("small round trips (1,000): host median %.3f ms (p99 %.3f), copy loop median %.3f ms (p99 %.3f), ratio %.2f\n",
              median(host), p99(host), median(loop), p99(loop), median(host) / median(loop));
  std::printf("CPU per round trip (1,050 with warm-up, start included): host %.1f us, copy loop %.1f us, ratio %.2f\n",
              host_cpu * 1e3 / 1050, loop_cpu * 1e3 / 1050, host_cpu / loop_cpu);

  // One 60 MiB notice from the browser to the desktop app. The host starts
  // before the message is built: a child's peak memory counts what its parent
  // held until the exec.
  const std::size_t size = 60u << 20;
  double through_host = 0;
  long peak_kib = 0;
  std::string big, message;
  {
    Desktop desktop(home);
    desktop.serve_one(size);
    auto child = start(relay, {origin}, home);
    const std::string head = R"({"type":"notice","body":{"data":")";
    big = head;
    big.reserve(size);
    while (big.size() < size - 3) big += "0123456789abcdefghijklmnopqrstuvwxyz "[big.size() % 37];
    big += "\"}}";
    message = framed(big);
    // Let the handshake finish so that only the message is timed.
    child->write(framed(R"({"type":"request","id":1,"body":0})"));
    child->read_frame(testkit::Duration(10000));
    auto start = Clock::now();
    child->write(message);
    while (desktop.big_arrived == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    through_host = ms(Clock::duration(desktop.big_arrived.load()) - start.time_since_epoch());
    peak_kib = finish(*child).ru_maxrss;
    desktop.thread.join();
    ::close(desktop.listener);
  }

  double through_cat = 0;
  {
    auto cat = start("/bin/cat", {}, home);
    std::string landing(message.size(), '\0');
    auto began = Clock::now();
    std::thread writer([&] {
      cat->write(message);
      cat->close_stdin();
    });
    cat->read_into(landing.data(), landing.size(), testkit::Duration(60000));
    through_cat = ms(Clock::now() - began);
    writer.join();
    finish(*cat);
  }

  auto began = Clock::now();
  const bool accepted = nlohmann::json::accept(big);
  const double accept_ms = ms(Clock::now() - began);

  std::printf("60 MiB message: host %.1f ms, cat %.1f ms (ratio %.2f), json::accept %.1f ms%s (ratio %.2f)\n",
              through_host, through_cat, through_host / through_cat, accept_ms, accepted ? "" : " (refused!)",
              through_host / accept_ms);
  std::printf("host peak memory: %.1f MiB = %.2fx the message\n", peak_kib / 1024.0,
              peak_kib * 1024.0 / static_cast<double>(size));
  return 0;
}
