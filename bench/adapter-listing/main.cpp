// Discovery and listing through the built adapter on a scene of 100 apps with
// 10 windows each (1,000 windows). Prints the adapter's own CPU time from the
// first exclusions to the first complete listing, per window (target: under
// 50 us); its CPU per "List" answer of 1,000 subjects, per subject (target:
// under 1 us); and its peak memory (target: under 32 MiB). CPU is the sum over
// the adapter's threads of their time on a CPU (/proc/<pid>/task/*/schedstat).
//
//   build/release/bin/adapter_listing_bench [lists]
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using nlohmann::json;

constexpr int kApps = 100, kWindows = 10;

std::string scene() {
  json apps = json::array();
  for (int a = 0; a < kApps; ++a) {
    json windows = json::array();
    for (int w = 0; w < kWindows; ++w) {
      windows.push_back({{"role", "AXWindow"},
                         {"attributes",
                          {{"AXTitle", "Window " + std::to_string(w) + " of app " + std::to_string(a)},
                           {"AXSubrole", "AXStandardWindow"},
                           {"AXMain", w == 0},
                           {"AXPosition", {{"point", {20 * w, 20 * w}}}},
                           {"AXSize", {{"size", {800, 600}}}}}}});
    }
    std::string name = "App " + std::to_string(a);
    apps.push_back({{"pid", 51000 + a},
                    {"bundleId", "com.example.app" + std::to_string(a)},
                    {"name", name},
                    {"bundlePath", "/Applications/" + name + ".app"},
                    {"element", {{"role", "AXApplication"}, {"children", windows}}}});
  }
  // A scripted recogniser: no warm-up of a real one at start.
  return json{{"apps", apps}, {"recognition", {{"results", json::array()}}}}.dump();
}

std::string framed(const std::string& body) {
  std::string out(4, '\0');
  auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + body;
}

bool writeAll(int fd, const std::string& bytes) {
  for (std::size_t off = 0; off < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

bool readExactly(int fd, char* into, std::size_t size) {
  for (std::size_t off = 0; off < size;) {
    ssize_t n = ::read(fd, into + off, size - off);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

bool readFrame(int fd, std::string& body) {
  unsigned char head[4];
  if (!readExactly(fd, reinterpret_cast<char*>(head), 4)) return false;
  std::uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | std::uint32_t(head[3]) << 24;
  body.resize(n);
  return readExactly(fd, body.data(), n);
}

// The answer with this id; notices on the way are skipped.
bool answer(int fd, std::uint64_t id, std::string& body) {
  while (readFrame(fd, body)) {
    if (body.find("\"id\":" + std::to_string(id) + "}") != std::string::npos ||
        body.find("\"id\":" + std::to_string(id) + ",") != std::string::npos)
      return true;
  }
  return false;
}

// Nanoseconds on a CPU, summed over the process's threads (ended threads are lost,
// but the adapter's threads live as long as it does).
double cpuSeconds(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (DIR* tasks = opendir(dir.c_str())) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream stat(dir + "/" + task->d_name + "/schedstat");
      double ns = 0;
      if (stat >> ns) total += ns / 1e9;
    }
    closedir(tasks);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int lists = argc > 1 ? std::atoi(argv[1]) : 200;
  char scenePath[] = "/tmp/adapter-listing-bench-XXXXXX";
  int sceneFd = mkstemp(scenePath);
  std::string text = scene();
  if (sceneFd < 0 || !writeAll(sceneFd, text)) return 1;
  close(sceneFd);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string path = QV_BIN_DIR "/quorvandel-window-adapter";
  char* childArgv[] = {path.data(), nullptr};
  std::string sceneVariable = std::string("QUORVANDEL_SIM_SCENE=") + scenePath;
  std::vector<char*> childEnv;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QUORVANDEL_", 11) != 0) childEnv.push_back(*e);
  childEnv.push_back(sceneVariable.data());
  childEnv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, childArgv, childEnv.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", path.c_str());
    unlink(scenePath);
    return 1;
  }
  close(in[0]);
  close(out[1]);
  std::string body;
  if (!readFrame(out[0], body)) return 1;  // the Session notice

  std::uint64_t id = 1;
  const double atStart = cpuSeconds(pid);
  auto wallStart = std::chrono::steady_clock::now();
  writeAll(in[1], framed(R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":1})"));
  if (!answer(out[0], id, body)) return 1;
  // Polled as the desktop app would, every 5 ms.
  int polls = 0;
  std::size_t subjects = 0;
  while (true) {
    ++id, ++polls;
    writeAll(in[1], framed(R"({"_tag":"List","id":)" + std::to_string(id) + "}"));
    if (!answer(out[0], id, body)) return 1;
    json listing = json::parse(body)["listing"];
    subjects = listing["subjects"].size();
    if (!listing.contains("partial")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double discovered = cpuSeconds(pid) - atStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  const double beforeLists = cpuSeconds(pid);
  for (int i = 0; i < lists; ++i) {
    ++id;
    writeAll(in[1], framed(R"({"_tag":"List","id":)" + std::to_string(id) + "}"));
    if (!answer(out[0], id, body)) return 1;
  }
  const double perList = (cpuSeconds(pid) - beforeLists) / lists;

  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(scenePath);
  rusage child{};
  getrusage(RUSAGE_CHILDREN, &child);

  const double windows = kApps * kWindows;
  std::printf("scene:                        %d apps x %d windows; first complete listing: %zu subjects after %d polls, %.1f ms\n",
              kApps, kWindows, subjects, polls, wall * 1e3);
  std::printf("discovery to complete list:   %.1f ms CPU, %.1f us per window (target: under 50); "
              "without the polls' listings %.1f us\n",
              discovered * 1e3, discovered / windows * 1e6, (discovered - perList * polls) / windows * 1e6);
  std::printf("one List of %zu subjects:    %.1f us CPU, %.3f us per subject (target: under 1)\n", subjects,
              perList * 1e6, perList / static_cast<double>(subjects ? subjects : 1) * 1e6);
  std::printf("adapter peak memory:          %.1f MiB (target: under 32)\n", static_cast<double>(child.ru_maxrss) / 1024.0);
  std::printf("adapter exit status:          %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
