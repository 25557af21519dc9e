// quorvandel-permission-guide WORD: guides the user to grant the desktop app one
// privacy permission (WORD: accessibility, input-events, screen, system-audio). It
// runs only from inside the desktop app's bundle (dev.quorvandel.desktop), writes the
// single byte 0x01 just before the guidance starts and nothing else, and ends with 0
// when its windows have closed or its parent has gone; every refused start ends with 2
// and writes nothing.
//
// On Linux the bundle check and the parent are real; the panel and the settings pane
// are the simulated desktop's (native/platform/sim/helper_desktop.h), with a scene
// from QUORVANDEL_SIM_SCENE and a log to QUORVANDEL_SIM_LOG (test hooks).

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "native/permission-guide/guide.h"
#include "native/platform/bundle.h"
#include "native/platform/files.h"
#include "native/platform/processes.h"
#include "native/platform/run_loop.h"
#include "native/platform/sim/helper_desktop.h"
#include "std-descriptors/std_descriptors.h"

int main(int argc, char** argv) {
  std_descriptors::open_closed_on_null();  // before anything takes number 0, 1 or 2
  ::signal(SIGPIPE, SIG_IGN);
  static platform::SystemProcesses processes;
  static platform::SystemFiles files;
  auto start = guide::checkStart(
      std::vector<std::string>(argv + 1, argv + argc), processes.executablePath(),
      [](const std::string& path) { return files.resolvingSymlinks(path); }, platform::bundleIdentifier);
  if (!start) _exit(2);

  auto choice = platform::sim::helperSceneFromEnvironment();
  if (!choice.scene) {
    std::string line = "quorvandel-permission-guide: " + choice.error + "\n";
    ssize_t ignored = ::write(2, line.data(), line.size());
    (void)ignored;
    _exit(1);
  }
  static platform::sim::HelperDesktop helper(std::move(*choice.scene));
  static platform::RunLoop main(helper.desktop().clock());
  static guide::Guide guidance(helper.guidance(main), processes, main, [] { main.stop(); });

  guidance.start(*start, [] {
    ssize_t ignored = ::write(1, "\x01", 1);
    (void)ignored;
  });
  main.run();
  guidance.stop();
  helper.writeLog();
  _exit(0);
}
