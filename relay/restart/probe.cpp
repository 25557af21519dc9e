/*
 * Decides whether a program file can take over from this one by running it and reading what it
 * prints. The file's owner and mode are checked first, then the child runs with its output on a
 * pipe, under limits on time and size, and the text it gave is parsed and judged. A failure at any
 * of these steps ends in a plain no, without a reason. The answer built here is what this program
 * prints in the same exchange, so it has to keep satisfying the check.
 */
#include "relay/restart/probe.h"

#include "codec/strict_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <asio/buffer.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "local-channel/wsl.h"
#include "relay/catalog/catalog.h"
#include "posix/unique_fd.h"
#include "relay/restart/descriptors.h"
#include "relay/restart/handover.h"
#include "relay/runtime/child.h"
#include "relay/runtime/waker.h"
#include "relay/runtime/within.h"

namespace restart {
namespace {

// The probe child's environment: the relay's own, cleaned of the WSL proof,
// and without a handover.
std::vector<std::string> probe_environment() {
  auto env = local_channel::wsl::child_environment();
  // The equals sign belongs to the prefix, so a variable whose name merely begins the same way is
  // kept.
  std::string prefix = std::string(handover_variable) + "=";
  std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
  return env;
}

// Reads the child's answer to its end (at most limit + 1 bytes), closes the
// pipe, then waits for the child. Nothing unless it all went well.
asio::awaitable<std::optional<std::string>> collect(asio::posix::stream_descriptor& out, runtime::Child& child,
                                                    std::size_t limit) {
  // The extra byte tells a full answer from one that is too long: with a limit of 4096, reading
  // 4096 bytes and then the end passes, while a 4097th byte fails without reading on.
  std::string got(limit + 1, '\0');
  std::size_t size = 0;
  while (size < got.size()) {
    auto [error, n] = co_await out.async_read_some(asio::buffer(got.data() + size, got.size() - size),
                                                   runtime::use_tuple);
    size += n;
    // The end of the pipe is the normal way out; other errors discard what was read.
    if (error == asio::error::eof) break;
    if (error) co_return std::nullopt;
  }
  if (size > limit) co_return std::nullopt;
  got.resize(size);
  out.close();
  auto status = co_await child.wait();
  // A complete answer still counts for nothing if the child was killed by a signal or exited with
  // another code.
  if (!status || !status->exited() || status->code != 0) co_return std::nullopt;
  co_return got;
}

}  // namespace

std::string answer(std::uint64_t catalog_revision) {
  // The version goes in unescaped, so it must not contain a quote or a backslash.
  return "{\"catalog\":" + std::to_string(catalog_revision) +
         ",\"handover\":1,\"relay\":\"quorvandel\",\"relayHooks\":1,\"version\":\"" + std::string(mcp::program_version) +
         "\"}";
}

bool trusted_file(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so type, owner and mode are those of the target.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  // For example, mode 0755 passes and 0775 does not.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

asio::awaitable<std::optional<std::string>> run_probe(std::string path, ProbeLimits limits) {
  auto executor = co_await asio::this_coro::executor;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) co_return std::nullopt;
  asio::posix::stream_descriptor out(executor, fds[0]);

  // Must come before the spawn, or an inherited descriptor could reach the child.
  close_on_exec_above_stderr();
  runtime::SpawnOptions options;
  options.argv = {path, "--probe"};
  options.env = probe_environment();
  options.in = runtime::Redirect::null();
  posix::UniqueFd write_end(fds[1]);
  options.out = runtime::Redirect::from(write_end.get());
  options.err = runtime::Redirect::null();
  auto child = runtime::Child::spawn(executor, options);
  // While a write end stayed open here, collect would not see the end of the pipe and would wait
  // until the time limit.
  write_end.reset();  // the child's copy is the only writer left
  if (!child) co_return std::nullopt;

  // On the time limit (or when the caller gives up) `child` is dropped
  // unreaped, which kills and reaps it.
  auto answer = co_await runtime::within(limits.time, collect(out, *child, limits.output));
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

bool accepts(std::string_view output) {
  auto parsed = codec::strict_json::parse(output);
  const nlohmann::json* value = codec::strict_json::value(parsed);
  if (!value || !value->is_object()) return false;
  const nlohmann::json& doc = *value;
  auto relay = doc.find("relay");
  auto handover = doc.find("handover");
  auto catalog = doc.find("catalog");
  // A relay value of another type compares unequal and does not throw. The catalog only has to be
  // an unsigned number; its value is not judged, and other keys are ignored.
  return relay != doc.end() && *relay == "quorvandel" && handover != doc.end() && handover->is_number_unsigned() &&
         handover->get<std::uint64_t>() == 1 && catalog != doc.end() && catalog->is_number_unsigned();
}

asio::awaitable<bool> probe(std::string path, ProbeLimits limits) {
  // run_probe does not check the file itself, so this has to come before it.
  if (!trusted_file(path)) co_return false;
  auto output = co_await run_probe(std::move(path), limits);
  co_return output && accepts(*output);
}

}  // namespace restart
