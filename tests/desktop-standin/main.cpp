// desktop-standin: a scriptable stand-in for the desktop app's end of the local
// channel, for tests and for trying the relay by hand.
//
//   desktop-standin --home DIR [--script FILE | --script-json TEXT] [--record FILE]
//
// It listens on DIR/Library/Application Support/dev.quorvandel.desktop/channel/s
// (creating the folders), prints "ready" and a newline on standard output once
// it listens, serves connections one thread each, and exits when its standard
// input ends (so a crashed test leaves nothing behind) or when "accept"
// connections have been served.
//
// Record: every frame received is one JSON line {"conn":N,"body":TEXT} (TEXT is
// the exact body; a body that is not UTF-8 is {"conn":N,"base64":...}); a
// connection's end is {"conn":N,"end":true,"partial":B} with B the bytes of an
// unfinished frame it left behind. Lines are flushed as they are written.
//
// Script (every key optional):
//   "uid": 65534            listen as this user after binding, so the relay's
//                           peer check fails (needs root)
//   "accept": 2             exit after serving that many connections
//   "handshake": what to do with the first frame (the hello):
//       "welcome" (default)  answer {"type":"welcome","channel":1}
//       "silent"             answer nothing, keep reading
//       "close"              close without writing
//       {"send": TEXT}       answer with TEXT as one frame body
//       {"pad_to": N}        a welcome padded with blanks to exactly N bytes
//       {"raw_hex": HEX}     write these bytes as they are
//       "none"               expect no hello: go straight to the steps
//   "on_request": how to answer each request frame after the handshake, one
//       action or a list used in order (then "ignore"):
//       "echo"               reply with the request's body
//       "ignore"             no answer
//       {"body": X}          reply with body X
//       {"error": W, "detail": D}   reply with that error (detail optional)
//       {"size": N}          a reply of exactly N bytes (a string body)
//       {"close": true}      close the connection
//       each may add "delay_ms": N before it acts
//   "steps": a list run in order after the handshake:
//       {"after_ms": N}      sleep
//       {"wait_frames": K}   wait until K frames came after the hello
//       {"send": TEXT}       one frame with body TEXT
//       {"send_size": N, "kind": "request"|"reply"|"notice", "id": I}
//                            a frame of that kind of exactly N bytes
//       {"raw_hex": HEX}     raw bytes
//       {"close": true}      close the connection
//     With no "close" step the connection stays open until the relay ends it.
//   "connections": [SCRIPT, ...]  per-connection overrides of the keys above
//       (the first entry for the first connection, and so on).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/base64.h"
#include "codec/length_prefix.h"
#include "codec/utf8.h"

using nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

std::mutex record_mutex;
FILE* record = nullptr;

void note(const json& line) {
  std::lock_guard lock(record_mutex);
  if (!record) return;
  std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), record);
  std::fflush(record);
}

void sleep_ms(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

using codec::length_prefix::framed;

// A body of kind `kind` padded (inside a string) to exactly `size` bytes.
std::string sized(const std::string& kind, std::uint64_t id, std::size_t size) {
  std::string head = "{\"type\":\"" + kind + "\"";
  if (kind != "notice") head += ",\"id\":" + std::to_string(id);
  head += ",\"body\":\"";
  const std::string tail = "\"}";
  if (size < head.size() + tail.size()) return head + tail;
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

class Connection {
 public:
  Connection(int fd, int number, json script) : fd_(fd), number_(number), script_(std::move(script)) {}

  void serve() {
    std::thread reader([this] { read_all(); });
    run();
    reader.join();
    ::close(fd_);
  }

 private:
  void write(const std::string& bytes) {
    std::lock_guard lock(write_mutex_);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  void close_now() {
    closing_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    cv_.notify_all();
  }

  // Reads frames until the stream ends; records them and answers requests.
  void read_all() {
    std::string pending;
    char buffer[65536];
    bool hello_seen = script_.value("handshake", json("welcome")) == "none";
    if (hello_seen) handshaken();
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      while (pending.size() >= 4) {
        const std::size_t length = codec::length_prefix::decode(pending.data());
        if (pending.size() < 4 + length) break;
        std::string body = pending.substr(4, length);
        pending.erase(0, 4 + length);
        json line{{"conn", number_}};
        if (codec::utf8::valid(body)) line["body"] = body;
        else line["base64"] = codec::base64::encode(body);
        note(line);
        if (!hello_seen) {
          hello_seen = true;
          answer_hello();
          continue;
        }
        {
          std::lock_guard lock(state_mutex_);
          ++frames_;
        }
        cv_.notify_all();
        react(body);
      }
    }
    note({{"conn", number_}, {"end", true}, {"partial", pending.size()}});
    {
      std::lock_guard lock(state_mutex_);
      ended_ = true;
    }
    cv_.notify_all();
  }

  void handshaken() {
    {
      std::lock_guard lock(state_mutex_);
      handshaken_ = true;
    }
    cv_.notify_all();
  }

  void answer_hello() {
    const json how = script_.value("handshake", json("welcome"));
    if (how == "welcome") write(framed(R"({"type":"welcome","channel":1})"));
    else if (how == "close") return close_now();
    else if (how.is_object() && how.contains("send")) write(framed(how["send"].get<std::string>()));
    else if (how.is_object() && how.contains("pad_to")) {
      std::string body = R"({"type":"welcome","channel":1})";
      body.resize(std::max<std::size_t>(body.size(), how["pad_to"].get<std::size_t>()), ' ');
      write(framed(body));
    } else if (how.is_object() && how.contains("raw_hex")) {
      write(from_hex(how["raw_hex"].get<std::string>()));
    }
    handshaken();
  }

  json next_action() {
    const json on = script_.value("on_request", json("ignore"));
    if (!on.is_array()) return on;
    if (answered_ < on.size()) return on[answered_++];
    return "ignore";
  }

  void react(const std::string& body) {
    json frame = json::parse(body, nullptr, false);
    if (!frame.is_object() || frame.value("type", "") != "request" || !frame.contains("id")) return;
    const json action = next_action();
    if (action.is_object()) sleep_ms(action.value("delay_ms", 0));
    ordered reply{{"type", "reply"}, {"id", frame["id"]}};
    if (action == "echo") {
      reply["body"] = frame.value("body", json());
    } else if (action.is_object() && action.contains("body")) {
      reply["body"] = action["body"];
    } else if (action.is_object() && action.contains("error")) {
      reply["error"] = action["error"];
      if (action.contains("detail")) reply["detail"] = action["detail"];
    } else if (action.is_object() && action.contains("size")) {
      return write(framed(sized("reply", frame["id"].get<std::uint64_t>(), action["size"].get<std::size_t>())));
    } else if (action.is_object() && action.value("close", false)) {
      return close_now();
    } else {
      return;
    }
    write(framed(reply.dump()));
  }

  void run() {
    {
      std::unique_lock lock(state_mutex_);
      cv_.wait(lock, [&] { return handshaken_ || ended_ || closing_; });
      if (!handshaken_ || closing_) return;
    }
    for (const json& step : script_.value("steps", json::array())) {
      if (closing_) return;
      if (step.contains("after_ms")) sleep_ms(step["after_ms"].get<std::int64_t>());
      if (step.contains("wait_frames")) {
        std::unique_lock lock(state_mutex_);
        const auto k = step["wait_frames"].get<std::size_t>();
        cv_.wait(lock, [&] { return frames_ >= k || ended_ || closing_; });
      }
      if (step.contains("send")) write(framed(step["send"].get<std::string>()));
      if (step.contains("send_size"))
        write(framed(sized(step.value("kind", "notice"), step.value("id", std::uint64_t{1}),
                           step["send_size"].get<std::size_t>())));
      if (step.contains("raw_hex")) write(from_hex(step["raw_hex"].get<std::string>()));
      if (step.value("close", false)) return close_now();
    }
  }

  int fd_;
  int number_;
  json script_;
  std::mutex write_mutex_;
  std::mutex state_mutex_;
  std::condition_variable cv_;
  std::size_t frames_ = 0;
  std::size_t answered_ = 0;
  bool handshaken_ = false;
  bool ended_ = false;
  std::atomic<bool> closing_{false};
};

int usage() {
  std::cerr << "usage: desktop-standin --home DIR [--script FILE | --script-json TEXT] [--record FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home, record_path;
  json script = json::object();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--home") home = value;
    else if (key == "--record") record_path = value;
    else if (key == "--script-json") script = json::parse(value, nullptr, false);
    else if (key == "--script") {
      std::ifstream in(value);
      std::stringstream text;
      text << in.rdbuf();
      script = json::parse(text.str(), nullptr, false);
    } else return usage();
  }
  if (home.empty() || !script.is_object()) return usage();
  if (!record_path.empty()) record = std::fopen(record_path.c_str(), "a");

  const auto folder = std::filesystem::path(home) / "Library/Application Support/dev.quorvandel.desktop/channel";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = (folder / "s").string();
  ::unlink(path.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    std::cerr << "desktop-standin: socket path too long\n";
    return 1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size());
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("desktop-standin: bind");
    return 1;
  }
  // The peer credentials of a listening socket are those at listen() time.
  if (script.contains("uid")) {
    const auto uid = script["uid"].get<uid_t>();
    ::chmod(path.c_str(), 0777);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
      std::perror("desktop-standin: setuid");
      return 1;
    }
  }
  if (::listen(listener, 64) != 0) {
    std::perror("desktop-standin: listen");
    return 1;
  }
  std::cout << "ready" << std::endl;

  // Standard input's end stops everything.
  std::thread([] {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    std::_Exit(0);
  }).detach();

  const std::size_t limit = script.value("accept", std::size_t{0});
  const json per = script.value("connections", json::array());
  std::vector<std::thread> served;
  for (std::size_t count = 1; limit == 0 || count <= limit; ++count) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    json own = script;
    if (count <= per.size())
      for (auto& [key, value] : per[count - 1].items()) own[key] = value;
    note({{"conn", count}, {"accept", true}});
    served.emplace_back([fd, count, own] { Connection(fd, static_cast<int>(count), own).serve(); });
  }
  for (auto& t : served) t.join();
  return 0;
}
