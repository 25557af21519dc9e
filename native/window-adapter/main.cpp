// quorvandel-window-adapter: started by the desktop app as a child; one
// length-prefixed JSON frame per request on standard input, one per message
// on standard output.
//
// Exit statuses: 0 at the end of input, on a failed read or a failed write;
// 1 when the messaging timeout is refused, a frame announces more than
// 67,108,864 bytes, or a seventeenth frame arrives while sixteen still wait;
// 2 for any argument. Every exit is _exit, from whichever thread meets it.
//
// On Linux the platform is the simulated desktop. Test hooks (Linux only):
// QUORVANDEL_SIM_SCENE names a scene file (JSON, see native/platform/sim/scene.h),
// QUORVANDEL_SIM_CONTROL a Unix socket path for live commands
// (native/window-adapter/simulated/sim_control.h). Without them the adapter runs on
// the standard simulated desktop: only the Finder runs; trusted, awake, unlocked.
// Text recognition is Tesseract's, unless the scene scripts a recogniser of its own.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "native/platform/run_loop.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/tesseract/tesseract_recognizer.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/engine/io.h"
#include "native/window-adapter/simulated/sim_control.h"
#include "native/window-adapter/session/session_observer.h"
#include "native/window-adapter/wire/message.h"
#include "posix/write_all.h"
#include "std-descriptors/std_descriptors.h"

namespace {

void fail(const std::string& why) {
  std::string line = "quorvandel-window-adapter: " + why + "\n";
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
  _exit(1);
}

// Writes all of `bytes` to standard output; a broken output ends the process.
void writeAll(std::string_view bytes) {
  if (!posix::write_all(1, bytes)) _exit(0);
}

}  // namespace

int main(int argc, char**) {
  std_descriptors::open_closed_on_null();  // before anything takes number 0, 1 or 2
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) _exit(2);

  auto choice = adapter::sceneFromEnvironment();
  if (!choice.scene) fail(choice.error);
  const bool scripted = choice.scene->recognition.has_value();
  platform::sim::Desktop desktop(std::move(*choice.scene), platform::systemClock());
  std::optional<platform::TesseractRecognizer> tesseract;
  if (!scripted) tesseract.emplace();
  platform::Platform sim = desktop.platform();
  platform::Platform platform{sim.clock,   sim.accessibility, sim.windowServer, sim.workspace,
                              sim.processes, sim.events,      sim.capture,      scripted ? sim.recognizer : *tesseract,
                              sim.files,   sim.random};

  if (platform.accessibility.setMessagingTimeout(platform.accessibility.systemWide(), adapter::AX::messagingTimeout) !=
      platform::AXError::success)
    _exit(1);
  adapter::AX::Installed installed(platform);

  platform::RunLoop loop(platform.clock);
  if (const char* control = std::getenv("QUORVANDEL_SIM_CONTROL"); control && *control) {
    if (!adapter::startSimControl(control, desktop, loop)) fail(std::string("cannot listen on ") + control);
  }

  // Standard output's only writer, on the main thread.
  adapter::Io io(loop, platform.clock, writeAll);
  auto send = [&io](const adapter::Message& message) { return io.send(message); };
  // Reads the session once: the "Session" message is the first frame written.
  adapter::SessionObserver session(send, platform, loop);
  adapter::Adapter engine(platform, loop, send, [&io] { io.flush(); });
  engine.warmUpRecognition();
  engine.watchSession([&session] { return session.locked(); });

  // main never returns: what it made lives until the _exit of one thread or the other.
  std::thread([&io, &engine] {
    _exit(io.readFrom(0, [&engine](std::string_view body, double arrival) { engine.handle(body, arrival); }));
  }).detach();
  loop.run();
  _exit(0);
}
