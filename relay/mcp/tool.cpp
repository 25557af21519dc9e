/*
 * Runs one serving session to its end on the caller's io_context and turns the outcome into an
 * exit status. It builds the catalog, device channel and restart helper, hands them to the serve
 * coroutine, then blocks in run() until that coroutine's completion handler stores the status and
 * stops the loop.
 */
#include "relay/mcp/tool.h"

#include <csignal>
#include <exception>
#include <memory>

#include <asio/co_spawn.hpp>

#include "relay/catalog/catalog.h"
#include "relay/device/device.h"
#include "relay/home/home.h"
#include "relay/mcp/serve.h"
#include "relay/restart/program.h"
#include "relay/restart/restart.h"

namespace mcp {

int tool(asio::io_context& runtime, std::optional<restart::Handover> handover,
         std::optional<local_channel::wsl::WslProof> proof) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is a failed write, not the end
  auto catalog = Catalog::parse(Catalog::builtin());
  if (!catalog) return 1;
  auto program = restart::Program::self();
  auto executor = runtime.get_executor();
  auto device = std::make_shared<device::Channel>(executor, home::address(), program, std::move(proof));
  auto restart = std::make_shared<restart::Restart>(executor, program);
  int status = 1;
  asio::co_spawn(runtime, serve(std::move(*catalog), device, restart, std::move(handover)),
                 [&](std::exception_ptr failure, int result) {
                   status = failure ? 1 : result;
                   runtime.stop();
                 });
  // Clears a stopped state, if earlier use left one; run() would otherwise return at once.
  runtime.restart();
  runtime.run();
  return status;
}

}  // namespace mcp
