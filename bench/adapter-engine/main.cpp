// Decode plus answer of 100,000 small requests (List and malformed ones mixed)
// through the built adapter, against the request decoder alone in-process.
// Prints requests per second, CPU time per request, the ratio of the two CPU
// costs and the adapter's peak memory. The engine's own cost (decode, route,
// encode and frame the answer, in-process) is printed beside them, so that
// what the process boundary adds (reads, writes, thread wake-ups) shows.
//
//   build/release/bin/adapter_engine_bench [requests]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "native/platform/sim/desktop.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/wire/frame_reader.h"
#include "native/window-adapter/wire/request.h"

extern char** environ;

namespace {

constexpr int kInFlight = 16;  // the most frames the adapter lets wait

std::string framed(const std::string& body) {
  std::string out(4, '\0');
  auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + body;
}

// Every body carries a readable id, so every one is answered.
std::vector<std::string> bodies(int count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string id = std::to_string(i + 1);
    switch (i % 4) {
      case 0:
      case 2: out.push_back(R"({"_tag":"List","id":)" + id + "}"); break;
      case 1: out.push_back(R"({"_tag":"List","id":)" + id + R"(,"extra":true})"); break;
      default: out.push_back(R"({"_tag":"Read","id":)" + id + R"(,"read":{"app":"x"}})"); break;
    }
  }
  return out;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double cpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

bool readExactly(int fd, char* into, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, into, n);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Answers read ahead of the frame being asked for.
struct Answers {
  int fd;
  std::string buffer;
  std::size_t start = 0;

  // Counts every complete frame that has arrived, waiting for at least one.
  int collect() {
    int frames = 0;
    while (frames == 0) {
      char chunk[65536];
      ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) return -1;
      buffer.append(chunk, static_cast<std::size_t>(got));
      while (buffer.size() - start >= 4) {
        auto* h = reinterpret_cast<const unsigned char*>(buffer.data() + start);
        std::uint32_t n = h[0] | h[1] << 8 | h[2] << 16 | static_cast<std::uint32_t>(h[3]) << 24;
        if (buffer.size() - start - 4 < n) break;
        start += 4 + n;
        ++frames;
      }
      if (start > 65536) {
        buffer.erase(0, start);
        start = 0;
      }
    }
    return frames;
  }
};

bool readFrame(int fd, std::string& body) {
  unsigned char header[4];
  if (!readExactly(fd, reinterpret_cast<char*>(header), 4)) return false;
  std::uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  body.resize(n);
  return readExactly(fd, body.data(), n);
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (count <= 0) return 2;
  auto requests = bodies(count);

  // The decoder alone.
  // The decoder alone, over the same bodies ten times (for a steadier figure).
  constexpr int kRounds = 10;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::size_t requestsSeen = 0;
  for (int round = 0; round < kRounds; ++round)
    for (const auto& body : requests) requestsSeen += std::holds_alternative<adapter::Request>(adapter::decodeRequest(body));
  getrusage(RUSAGE_SELF, &after);
  double decoderCpu = (cpuSeconds(after) - cpuSeconds(before)) / kRounds;
  requestsSeen /= kRounds;

  // The engine in-process: every answer encoded and framed as the program does.
  double engineCpu = 0;
  {
    platform::sim::Desktop desktop;
    auto platform = desktop.platform();
    adapter::AX::Installed installed(platform);
    platform::RunLoop loop(platform.clock);
    std::size_t bytes = 0;
    adapter::Adapter engine(platform, loop, [&bytes](const adapter::Message& m) {
      if (auto body = m.json())
        if (auto frame = adapter::framed(*body)) bytes += frame->size();
    });
    getrusage(RUSAGE_SELF, &before);
    for (int round = 0; round < kRounds; ++round)
      for (const auto& body : requests) engine.handle(body, platform.clock.uptime());
    getrusage(RUSAGE_SELF, &after);
    engineCpu = (cpuSeconds(after) - cpuSeconds(before)) / kRounds;
    if (bytes == 0) return 1;
  }

  // The whole program.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string path = QV_BIN_DIR "/quorvandel-window-adapter";
  char* childArgv[] = {path.data(), nullptr};
  // A scripted recogniser: Tesseract's warm-up at start is no request's cost.
  char scenePath[] = "/tmp/adapter-engine-bench-XXXXXX";
  int sceneFd = mkstemp(scenePath);
  const std::string scene = R"({"recognition":{"results":[]}})";
  if (sceneFd < 0 || ::write(sceneFd, scene.data(), scene.size()) != static_cast<ssize_t>(scene.size())) return 1;
  close(sceneFd);
  std::string sceneVariable = std::string("QUORVANDEL_SIM_SCENE=") + scenePath;
  std::vector<char*> childEnv;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QUORVANDEL_SIM_", 15) != 0) childEnv.push_back(*e);
  childEnv.push_back(sceneVariable.data());
  childEnv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, childArgv, childEnv.data());
  if (spawned != 0) unlink(scenePath);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s\n", path.c_str());
    return 1;
  }
  close(in[0]);
  close(out[1]);
  std::string body;
  if (!readFrame(out[0], body)) return 1;  // the Session notice

  auto start = std::chrono::steady_clock::now();
  int sent = 0, answered = 0;
  std::string batch;
  Answers answers{out[0], {}, 0};
  while (answered < count) {
    batch.clear();
    while (sent < count && sent - answered < kInFlight) batch += framed(requests[sent++]);
    for (std::size_t off = 0; off < batch.size();) {
      ssize_t n = ::write(in[1], batch.data() + off, batch.size() - off);
      if (n <= 0) return 1;
      off += static_cast<std::size_t>(n);
    }
    int got = answers.collect();
    if (got < 0) {
      std::fprintf(stderr, "the adapter stopped after %d answers\n", answered);
      return 1;
    }
    answered += got;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(scenePath);
  rusage child{};
  getrusage(RUSAGE_CHILDREN, &child);
  double adapterCpu = cpuSeconds(child);

  std::printf("requests:              %d (%zu well-formed)\n", count, requestsSeen);
  std::printf("through the adapter:   %.0f requests/s, %.2f us CPU per request (adapter process; %.2f user, %.2f system)\n",
              count / wall, adapterCpu / count * 1e6, seconds(child.ru_utime) / count * 1e6,
              seconds(child.ru_stime) / count * 1e6);
  std::printf("decoder alone:         %.2f us CPU per request\n", decoderCpu / count * 1e6);
  std::printf("engine in-process:     %.2f us CPU per request (decode, route, encode, frame)\n", engineCpu / count * 1e6);
  std::printf("ratio adapter/decoder: %.2f (target: at most 2); engine/decoder: %.2f\n", adapterCpu / decoderCpu,
              engineCpu / decoderCpu);
  std::printf("adapter peak memory:   %.1f MiB (target: under 16)\n", static_cast<double>(child.ru_maxrss) / 1024.0);
  std::printf("adapter exit status:   %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
