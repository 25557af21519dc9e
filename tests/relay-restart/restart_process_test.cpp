// The restart driven end to end: a relay run from a copy of its program file,
// a newer build moved over that file while an AI app's session is open, and
// the desktop-app stand-in refusing the reconnect that makes the relay probe
// the new file and hand its session over to it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

// The built relay, and a "newer build" of it: the same program whose embedded
// catalog says revision 11 (the catalog document is compiled in verbatim, so
// its revision line is one unique run of bytes in the program file).
std::size_t revision_offset() {
  static const std::size_t offset = [] {
    const std::string original = testkit::program("quorvandel-relay");
    int fd = ::open(original.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    auto size = static_cast<std::size_t>(st.st_size);
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    const std::string_view line = "\"revision\": 10,";
    std::string_view all(static_cast<const char*>(bytes), size);
    std::size_t at = all.find(line);
    EXPECT_NE(at, std::string_view::npos);
    EXPECT_EQ(all.find(line, at + 1), std::string_view::npos);
    ::munmap(bytes, size);
    return at + line.size() - 3;  // the "10"
  }();
  return offset;
}

// A copy of the built relay at `path`; `newer`: with catalog revision 11.
void copy_relay(const std::string& path, bool newer, mode_t mode = 0755) {
  std::filesystem::copy_file(testkit::program("quorvandel-relay"), path,
                             std::filesystem::copy_options::overwrite_existing);
  if (newer) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(::pwrite(fd, "11", 2, static_cast<off_t>(revision_offset())), 2);
    ::close(fd);
  }
  ::chmod(path.c_str(), mode);
}

struct Fd {
  int fd;
  std::string target;
  long flags;
  dev_t dev;
  ino_t ino;
};

// The descriptors of a running process, with their fdinfo flags and objects.
std::vector<Fd> descriptors(pid_t pid) {
  std::vector<Fd> out;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    Fd d{std::stoi(entry.path().filename()), {}, 0, 0, 0};
    std::error_code error;
    d.target = std::filesystem::read_symlink(entry.path(), error).string();
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) {
      d.dev = st.st_dev;
      d.ino = st.st_ino;
    }
    std::istringstream info(slurp("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(d.fd)));
    for (std::string line; std::getline(info, line);)
      if (line.starts_with("flags:")) d.flags = std::stol(line.substr(6), nullptr, 8);
    out.push_back(d);
  }
  return out;
}

using Objects = std::set<std::pair<dev_t, ino_t>>;

// What this test process leaves open without close-on-exec: the relay
// inherits it (from us, not of its own making) and must pass it on to no one.
Objects inherited() {
  Objects out;
  for (const auto& d : descriptors(::getpid()))
    if (d.fd > 2 && !(d.flags & O_CLOEXEC)) out.insert({d.dev, d.ino});
  return out;
}

// Every descriptor of the relay's own above 2 is close-on-exec; 0 and 2 are
// blocking (nobody may leave O_NONBLOCK on a description shared with the AI
// app). With `none_inherited`, not even an inherited descriptor is left.
void expect_clean_descriptors(pid_t pid, const char* when, bool none_inherited) {
  const Objects outside = inherited();
  for (const auto& d : descriptors(pid)) {
    if (outside.count({d.dev, d.ino})) {
      EXPECT_FALSE(none_inherited && d.fd > 2) << when << ": inherited fd " << d.fd << " " << d.target;
      continue;
    }
    if (d.fd > 2) {
      EXPECT_TRUE(d.flags & O_CLOEXEC) << when << ": fd " << d.fd << " " << d.target;
    }
    if (d.fd == 0 || d.fd == 2) {
      EXPECT_FALSE(d.flags & O_NONBLOCK) << when << ": fd " << d.fd;
    }
  }
}

struct Relay {
  testkit::TempDir home;
  testkit::TempDir bin;
  std::string path;
  std::unique_ptr<testkit::Standin> desktop;
  std::unique_ptr<testkit::Process> process;

  explicit Relay(const std::string& script) : path(bin.path() + "/quorvandel-relay") {
    copy_relay(path, false);
    desktop = std::make_unique<testkit::Standin>(home.path(), script);
    testkit::Options options;
    options.home = home.path();
    options.env = {{"VIVIRA_CODE_SESSION_ID", std::nullopt}, {"QUORVANDEL_CODEX_WAKE_SOCKET", std::nullopt},
                   {"QUORVANDEL_RELAY_HANDOVER", std::nullopt}};
    process = std::make_unique<testkit::Process>(path, std::vector<std::string>{}, options);
  }

  // A file made beforehand, moved over the program file as an installer does.
  void replace_program(const std::string& staged) { std::filesystem::rename(staged, path); }

  void send(const std::string& text) { ASSERT_TRUE(process->write(text)); }

  std::optional<json> next(testkit::Duration limit = 20s) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<testkit::Duration>(deadline - std::chrono::steady_clock::now());
      auto byte = process->read(1, std::max(left, testkit::Duration(1)));
      if (!byte) return std::nullopt;
      if ((*byte)[0] == '\n') return json::parse(line);
      line += *byte;
    }
  }
};

std::string ping(const std::string& id) { return R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"ping"})" "\n"; }

std::string call(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":")" + id +
         R"(","method":"tools/call","params":{"name":"brain_read","arguments":{"entry":")" + id + R"("}}})" "\n";
}

// Ends the desktop app's first connection, whose script closes it at this
// call's request: the call is lost with it, and the relay's next connection
// meets whatever the test set up before.
void end_first_connection(Relay& r) {
  r.send(call("closing"));
  auto lost = r.next();
  ASSERT_TRUE(lost);
  EXPECT_EQ((*lost)["id"], "closing");
  EXPECT_EQ((*lost)["result"]["isError"], true) << lost->dump();
  EXPECT_EQ((*lost)["result"].dump().find("could not reconnect"), std::string::npos) << lost->dump();
  ASSERT_TRUE(r.desktop->wait_ended(1, 10s));
}

const char* initialize =
    R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"t","version":"1"},"capabilities":{}}})"
    "\n";

// Which catalog revision the relay that made this call said it holds (the
// stand-in echoes the request body, and the answer carries the body).
std::optional<std::uint64_t> catalog_of(const json& answer) {
  const json* body = answer.contains("result") ? &answer["result"]["structuredContent"] : nullptr;
  if (!body || !body->contains("catalog")) return std::nullopt;
  return (*body)["catalog"].get<std::uint64_t>();
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// The first connection serves the announce, the list and one call, and ends
// at the next request; the second refuses the handshake, so that the relay
// finds its program file replaced; later ones serve again.
const char* switching_desktop = R"({"on_request":"echo","connections":[
  {"on_request":["echo","echo","echo",{"close":true}]},
  {"handshake":"close"}]})";

TEST(Restart, ANewerProgramFileTakesTheLiveSessionOver) {
  testkit::TempDir staging;
  const std::string newer = staging.path() + "/quorvandel-relay";
  copy_relay(newer, true);
  Relay r(switching_desktop);
  const pid_t pid = r.process->pid();

  // Session, tools list and one call on the first connection, by revision 10.
  r.send(initialize);
  ASSERT_TRUE(r.next());
  r.send(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})" "\n");
  auto listed = r.next();
  ASSERT_TRUE(listed && listed->contains("result")) << listed.value_or(json()).dump();
  r.send(call("before"));
  auto before = r.next();
  ASSERT_TRUE(before);
  EXPECT_EQ(catalog_of(*before), 10u) << before->dump();
  expect_clean_descriptors(pid, "before the switch", false);
  auto old_fds = descriptors(pid);

  // A newer build moves in while the first connection is still up.
  r.replace_program(newer);
  ASSERT_EQ(r.desktop->ended(), 0u) << "the first connection ended before the file was replaced";
  end_first_connection(r);

  // Numbered pings streamed across the switch, with calls among them. The
  // writer keeps at most `ahead` pings unanswered: the bytes the relay has
  // read but not handled travel in the handover, and a slow reader here must
  // not push them over its limit (the switch would then rightly give up).
  constexpr int pings = 3000;
  constexpr int ahead = 300;  // about 14 KB
  std::atomic<int> last_answered{0};
  std::set<std::string> calls;
  for (int i = 1; i <= pings; i += 150) calls.insert("c" + std::to_string(i));
  // Calls wait for the switch, so they stay in flight until it is done; the
  // writer keeps fewer of them unanswered than the relay's sixteen, however
  // long the switch takes on a busy machine.
  constexpr int calls_ahead = 12;
  std::atomic<int> calls_answered{0};
  std::thread writer([&] {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    int calls_sent = 0;
    for (int i = 1; i <= pings; ++i) {
      const bool with_call = calls.count("c" + std::to_string(i)) > 0;
      while ((i - last_answered.load() > ahead || (with_call && calls_sent - calls_answered.load() >= calls_ahead)) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      std::string text = ping("p" + std::to_string(i));
      if (with_call) {
        text += call("c" + std::to_string(i));
        ++calls_sent;
      }
      if (!r.process->write(text)) return;
      if (i % 100 == 0) std::this_thread::sleep_for(5ms);
    }
  });

  int next_ping = 1;
  std::map<std::string, int> answered;
  bool list_changed = false, newer_answered = false;
  int switched_at = 0;  // the first ping the newer program may have answered
  while (next_ping <= pings || answered.size() < calls.size()) {
    auto line = r.next();
    if (!line) break;
    if (line->value("method", "") == "notifications/tools/list_changed") {
      EXPECT_FALSE(list_changed) << "announced twice";
      EXPECT_FALSE(newer_answered) << "the announcement comes first from the newer program";
      list_changed = true;
      switched_at = next_ping;
      continue;
    }
    std::string id = (*line)["id"].get<std::string>();
    if (id[0] == 'p') {
      EXPECT_EQ(id, "p" + std::to_string(next_ping)) << "pings answered out of order or twice";
      EXPECT_EQ((*line)["result"], json::object()) << line->dump();
      next_ping = std::stoi(id.substr(1)) + 1;
      last_answered = next_ping - 1;
    } else {
      ++answered[id];
      ++calls_answered;
      // Every call met the refused reconnect, so the newer program answers it.
      EXPECT_EQ(catalog_of(*line), 11u) << line->dump();
      newer_answered = true;
    }
  }
  writer.join();
  EXPECT_EQ(next_ping, pings + 1);
  EXPECT_EQ(answered.size(), calls.size());
  for (const auto& [id, times] : answered) EXPECT_EQ(times, 1) << id;
  EXPECT_TRUE(list_changed);
  EXPECT_GE(switched_at, 2) << "p1 precedes the first call: the old program answers it";

  // The same process, now running the new file, with nothing of the old image
  // but its standard descriptors.
  EXPECT_EQ(r.process->pid(), pid);
  EXPECT_EQ(inode_of("/proc/" + std::to_string(pid) + "/exe"), inode_of(r.path));
  expect_clean_descriptors(pid, "after the switch", true);
  Objects std_objects, old_objects;
  for (const auto& d : old_fds) (d.fd <= 2 ? std_objects : old_objects).insert({d.dev, d.ino});
  for (const auto& d : descriptors(pid))
    if (d.fd > 2 && !d.target.starts_with("anon_inode:") && !std_objects.count({d.dev, d.ino})) {
      EXPECT_FALSE(old_objects.count({d.dev, d.ino})) << "fd " << d.fd << " " << d.target << " came from the old image";
    }

  // The session lives on: a call in the session regime is served.
  r.send(call("after"));
  auto after = r.next();
  ASSERT_TRUE(after);
  EXPECT_EQ(catalog_of(*after), 11u) << after->dump();
  r.process->close_stdin();
  EXPECT_EQ(r.process->wait(10s), 0);
}

// A replacement that fails the probe (a wrong answer, or a file others may
// write to) is not used: the call gets the catalog's outdated answer and the
// old image serves on.
TEST(Restart, ARefusedReplacementAnswersOutdated) {
  testkit::TempDir staging;
  const std::string started = staging.path() + "/started";
  const std::string wrong = staging.path() + "/wrong", untrusted = staging.path() + "/untrusted";
  write_file(wrong,
             "#!/bin/sh\necho run >> " + started +
                 "\necho '{\"catalog\":11,\"handover\":1,\"relay\":\"other\",\"relayHooks\":1}'\n",
             0755);
  copy_relay(untrusted, true, 0775);
  // The first connection serves the announce and one call, and ends at the next request.
  Relay r(R"({"on_request":"echo","handshake":"close","connections":[{"handshake":"welcome","on_request":["echo","echo",{"close":true}]}]})");
  const pid_t pid = r.process->pid();
  r.send(initialize);
  ASSERT_TRUE(r.next());
  r.send(call("before"));
  auto before = r.next();
  ASSERT_TRUE(before);
  ASSERT_EQ(catalog_of(*before), 10u) << before->dump();
  const ino_t original = inode_of("/proc/" + std::to_string(pid) + "/exe");

  struct Case {
    const char* what;
    std::string staged;
  } cases[] = {{"a wrong probe answer", wrong}, {"a group-writable newer build", untrusted}};
  const json outdated = {
      {"content",
       {{{"type", "text"},
         {"text",
          "The relay could not reconnect to Quorvandel's desktop app on the user's computer. Quorvandel may have been "
          "updated after this AI app started the relay. The user can restart this AI app, or reconnect its "
          "quorvandel-relay server. Nothing was done."}}}},
      {"isError", true}};
  bool first = true;
  for (const auto& c : cases) {
    r.replace_program(c.staged);
    if (first) end_first_connection(r);
    first = false;
    r.send(call(c.what));
    auto answer = r.next();
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ((*answer)["id"], c.what);
    EXPECT_EQ((*answer)["result"], outdated) << c.what << ": " << answer->dump();
    r.send(ping("still"));
    auto pong = r.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ((*pong)["id"], "still");
    EXPECT_EQ(inode_of("/proc/" + std::to_string(pid) + "/exe"), original) << c.what;
  }
  EXPECT_EQ(slurp(started), "run\n");  // the group-writable file was never started
  r.process->close_stdin();
  EXPECT_EQ(r.process->wait(10s), 0);
}

// A handover over its size limit is not made: the same process keeps the
// session and answers the calls it had meant to hand over.
TEST(Restart, AHandoverTooLargeStaysInThisProcess) {
  // The newer file notes how it is started, then runs the newer build.
  testkit::TempDir staging;
  const std::string build = staging.path() + "/build", newer = staging.path() + "/quorvandel-relay";
  const std::string log = staging.path() + "/started";
  copy_relay(build, true);
  write_file(newer, "#!/bin/sh\necho \"$@\" >> " + log + "\nexec " + build + " \"$@\"\n", 0755);
  // The first connection serves the announce and ends at the next request.
  Relay r(R"({"on_request":"echo","handshake":"close","connections":[{"handshake":"welcome","on_request":["echo",{"close":true}]}]})");
  const pid_t pid = r.process->pid();
  r.send(initialize);
  ASSERT_TRUE(r.next());
  const ino_t original = inode_of("/proc/" + std::to_string(pid) + "/exe");
  r.replace_program(newer);
  end_first_connection(r);

  // Two calls of 49,000 bytes each: together more than the handover may hold.
  auto big = [](const std::string& id) {
    return R"({"jsonrpc":"2.0","id":")" + id +
           R"(","method":"tools/call","params":{"name":"brain_read","arguments":{"entry":")" + std::string(48900, 'x') +
           R"("}}})" "\n";
  };
  r.send(big("A") + big("B") + ping("after"));
  std::map<std::string, int> seen;
  for (int i = 0; i < 3; ++i) {
    auto line = r.next();
    ASSERT_TRUE(line);
    std::string id = (*line)["id"];
    ++seen[id];
    if (id != "after") {
      EXPECT_EQ((*line)["result"]["isError"], true) << line->dump().substr(0, 300);
      EXPECT_NE((*line)["result"].dump().find("The relay could not reconnect"), std::string::npos);
    }
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{{"A", 1}, {"B", 1}, {"after", 1}}));
  EXPECT_EQ(slurp(log), "--probe\n");  // accepted by its probe, and never started with --resume
  EXPECT_EQ(inode_of("/proc/" + std::to_string(pid) + "/exe"), original);
  r.send(ping("still"));
  auto pong = r.next();
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["id"], "still");
  r.process->close_stdin();
  EXPECT_EQ(r.process->wait(10s), 0);
}

// "--probe" prints its one line whatever the desktop app does, and ignores
// further arguments.
TEST(Probe, PrintsOneLineAndExitsWithoutTheDesktopApp) {
  const std::string line = R"({"catalog":10,"handover":1,"relay":"quorvandel","relayHooks":1,"version":"0.0.0"})" "\n";
  testkit::TempDir empty;
  for (bool with_desktop : {false, true}) {
    testkit::TempDir home;
    std::unique_ptr<testkit::Standin> desktop;
    if (with_desktop) desktop = std::make_unique<testkit::Standin>(home.path(), R"({"handshake":"silent"})");
    testkit::Options options;
    options.home = home.path();
    testkit::Process probe("quorvandel-relay", {"--probe", "more", "args"}, options);
    probe.close_stdin();
    EXPECT_EQ(probe.read_all(10s), line);
    EXPECT_EQ(probe.read_stderr(5s), "");
    EXPECT_EQ(probe.wait(10s), 0);
    if (desktop) {
      EXPECT_EQ(desktop->accepted(), 0u);
    }
  }
}

}  // namespace
