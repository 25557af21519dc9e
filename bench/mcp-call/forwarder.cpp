// The baseline of the mcp-call benchmark: moves each standard-input line into
// a local-channel request frame and the reply frame's body back out as a line,
// over the same pipes and socket as the relay, without parsing anything.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/length_prefix.h"

namespace {

bool write_all(int fd, const char* data, std::size_t n) {
  while (n) {
    ssize_t w = ::write(fd, data, n);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t n) {
  while (n) {
    ssize_t r = ::read(fd, data, n);
    if (r <= 0) return false;
    data += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool send_frame(int fd, const std::string& body) {
  const std::string out = codec::length_prefix::framed(body);
  return write_all(fd, out.data(), out.size());
}

bool read_frame(int fd, std::string& body) {
  unsigned char length[4];
  if (!read_all(fd, reinterpret_cast<char*>(length), 4)) return false;
  std::uint32_t n = codec::length_prefix::decode(length);
  body.resize(n);
  return read_all(fd, body.data(), n);
}

}  // namespace

int main() {
  const char* home = std::getenv("HOME");
  if (!home) return 1;
  std::string path = std::string(home) + "/Library/Application Support/dev.quorvandel.desktop/channel/s";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 1;
  std::string frame;
  if (!send_frame(fd, R"({"type":"hello","channel":1,"role":"tool"})") || !read_frame(fd, frame)) return 1;
  std::string in, out;
  std::size_t start = 0;
  char buffer[65536];
  std::uint64_t id = 0;
  for (;;) {
    std::size_t newline;
    while ((newline = in.find('\n', start)) == std::string::npos) {
      ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n <= 0) return 0;
      in.erase(0, start);
      start = 0;
      in.append(buffer, static_cast<std::size_t>(n));
    }
    std::string body = R"({"type":"request","id":)" + std::to_string(++id) + R"(,"body":)";
    body.append(in, start, newline - start);
    body += '}';
    start = newline + 1;
    if (!send_frame(fd, body) || !read_frame(fd, frame)) return 1;
    // {"type":"reply","id":N,"body":...}: pass the body on as it is.
    auto at = frame.find("\"body\":");
    if (at == std::string::npos) return 1;
    out.assign(frame, at + 7, frame.size() - at - 8);
    out += '\n';
    if (!write_all(1, out.data(), out.size())) return 0;
  }
}
