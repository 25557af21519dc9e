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

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/platform/run_loop.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/tesseract/tesseract_recognizer.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/simulated/sim_control.h"
#include "native/window-adapter/session/session_observer.h"
#include "native/window-adapter/wire/frame_reader.h"
#include "native/window-adapter/wire/message.h"
#include "std-descriptors/std_descriptors.h"

namespace {

constexpr int kSlots = 16;
constexpr std::size_t kReadChunk = 65536;

// Frames handed to the main thread whose handling has not finished.
std::atomic<int> pending{0};

void fail(const std::string& why) {
  std::string line = "quorvandel-window-adapter: " + why + "\n";
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
  _exit(1);
}

// Writes all of `bytes` to standard output; a broken output ends the process.
void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Messages of frames that arrived together leave in one write when the last of
// them has been handled, or earlier when the engine is about to block. Main
// thread only.
struct Output {
  bool batching = false;
  std::string held;
} output;

void flush() {
  if (output.held.empty()) return;
  writeAll(output.held);
  output.held.clear();
}

// The only writer of standard output; main thread only.
void writeMessage(const adapter::Message& message) {
  auto body = message.json();
  if (!body) return;
  auto frame = adapter::framed(*body);
  if (!frame) return;
  if (!output.batching) return writeAll(*frame);
  output.held += *frame;
  if (output.held.size() >= kReadChunk) flush();
}

struct Arrived {
  std::string body;
  double arrival;
};

void inputLoop(adapter::Adapter* engine, platform::RunLoop* loop, platform::Clock* clock) {
  adapter::FrameReader reader;
  std::vector<char> buffer(kReadChunk, 0);
  while (true) {
    ssize_t n = ::read(0, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    reader.append(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    // Every complete frame of this read goes to the main thread, in order, in one job.
    std::vector<Arrived> arrived;
    while (true) {
      auto next = reader.next();
      if (std::holds_alternative<adapter::FrameError>(next)) _exit(1);
      if (std::holds_alternative<adapter::NeedMore>(next)) break;
      if (pending.fetch_add(1) >= kSlots) _exit(1);
      arrived.push_back({std::get<std::string>(std::move(next)), clock->uptime()});
    }
    if (arrived.empty()) continue;
    loop->post([engine, arrived = std::move(arrived)] {
      output.batching = true;
      for (const auto& frame : arrived) {
        engine->handle(frame.body, frame.arrival);
        pending.fetch_sub(1);
      }
      output.batching = false;
      flush();
    });
  }
}

}  // namespace

int main(int argc, char**) {
  std_descriptors::open_closed_on_null();  // before anything takes number 0, 1 or 2
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) _exit(2);

  auto choice = adapter::sceneFromEnvironment();
  if (!choice.scene) fail(choice.error);
  const bool scripted = choice.scene->recognition.has_value();
  static platform::sim::Desktop desktop(std::move(*choice.scene), platform::systemClock());
  static std::optional<platform::TesseractRecognizer> tesseract;
  if (!scripted) tesseract.emplace();
  platform::Platform sim = desktop.platform();
  platform::Platform platform{sim.clock,   sim.accessibility, sim.windowServer, sim.workspace,
                              sim.processes, sim.events,      sim.capture,      scripted ? sim.recognizer : *tesseract,
                              sim.files,   sim.random};

  if (platform.accessibility.setMessagingTimeout(platform.accessibility.systemWide(), adapter::AX::messagingTimeout) !=
      platform::AXError::success)
    _exit(1);
  static adapter::AX::Installed installed(platform);

  static platform::RunLoop loop(platform.clock);
  if (const char* control = std::getenv("QUORVANDEL_SIM_CONTROL"); control && *control) {
    if (!adapter::startSimControl(control, desktop, loop)) fail(std::string("cannot listen on ") + control);
  }

  // Reads the session once: the "Session" message is the first frame written.
  static adapter::SessionObserver session(writeMessage, platform, loop);
  static adapter::Adapter engine(platform, loop, writeMessage, flush);
  engine.warmUpRecognition();

  std::thread(inputLoop, &engine, &loop, &platform.clock).detach();
  loop.run();
  _exit(0);
}
