// account-menu-probe: one question per run, one compact JSON document on standard
// output without a line feed, written with one write, then the exit.
//
//   read              which account is signed in to the Vivira desktop app
//   status W...       the states of 1 to 5 permissions, in the order asked
//   request W         asks for a permission where the system still can
//   settings W        opens the permission's settings pane when only the user can change it
//
// Exit statuses: 0 the answer was written; 1 it could not be encoded or written, or the
// parent ended during a microphone request; 2 a refused command. Nothing is written
// with 1 or 2, and nothing ever to standard error, except when a Linux test hook fails.
//
// On Linux the platform is the simulated desktop (native/platform/sim/helper_desktop.h),
// with a scene from QUORVANDEL_SIM_SCENE and a log to QUORVANDEL_SIM_LOG (test hooks);
// the parent and its end are real.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "native/account-menu-probe/account_menu.h"
#include "native/account-menu-probe/build_settings.h"
#include "native/account-menu-probe/command_line.h"
#include "native/account-menu-probe/native_permission.h"
#include "native/account-menu-probe/selection.h"
#include "native/platform/processes.h"
#include "native/platform/run_loop.h"
#include "native/platform/sim/helper_desktop.h"
#include "std-descriptors/std_descriptors.h"

namespace {

platform::sim::HelperDesktop* desktop = nullptr;

// During a microphone prompt the answer (on the platform's thread) and the parent's end
// (on the main thread) may come at once: the first to claim the end is the only one to
// write and to exit; the other waits for the exit.
std::atomic<bool> ending{false};

[[noreturn]] void park() {
  for (;;) ::pause();
}

[[noreturn]] void exitClaimed(int status) {
  if (desktop) desktop->writeLog();
  _exit(status);
}

[[noreturn]] void finish(int status) {
  if (ending.exchange(true)) park();
  exitClaimed(status);
}

// One write of the whole document; anything short of it is a failed answer.
[[noreturn]] void reply(const std::optional<std::string>& document) {
  if (ending.exchange(true)) park();
  if (!document) exitClaimed(1);
  ssize_t n;
  do {
    n = ::write(1, document->data(), document->size());
  } while (n < 0 && errno == EINTR);
  exitClaimed(n == static_cast<ssize_t>(document->size()) ? 0 : 1);
}

std::optional<std::string> stateJson(probe::NativePermissionState state) {
  return probe::jsonString(std::string(probe::word(state)));
}

}  // namespace

int main(int argc, char** argv) {
  std_descriptors::open_closed_on_null();  // before anything takes number 0, 1 or 2
  ::signal(SIGPIPE, SIG_IGN);
  auto command = probe::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) _exit(2);

  auto choice = platform::sim::helperSceneFromEnvironment();
  if (!choice.scene) {
    std::string line = "account-menu-probe: " + choice.error + "\n";
    ssize_t ignored = ::write(2, line.data(), line.size());
    (void)ignored;
    _exit(1);
  }
  static platform::sim::HelperDesktop helper(std::move(*choice.scene));
  desktop = &helper;
  platform::sim::Desktop& sim = helper.desktop();
  static platform::SystemProcesses processes;

  if (command->kind == probe::Command::Kind::read) {
    probe::AccountMenuReader reader({sim, sim, helper.codeSigning(), helper.events(), sim.clock()},
                                    {probe::kWebHost, probe::kTeamId});
    reply(probe::json(reader.read()));
  }

  probe::NativePermissions permissions({sim, sim, helper.permissions(), sim, sim, processes});
  switch (command->kind) {
    case probe::Command::Kind::status: {
      std::string out = "[";
      for (auto permission : command->permissions) {
        if (out.size() > 1) out += ',';
        out += *stateJson(permissions.status(permission));
      }
      reply(out + "]");
    }
    case probe::Command::Kind::settings:
      reply(stateJson(permissions.openSettings(command->permissions[0])));
    case probe::Command::Kind::request: {
      static platform::RunLoop main(sim.clock());
      auto watch = permissions.request(
          command->permissions[0], main, [](probe::NativePermissionState state) { reply(stateJson(state)); },
          [] { finish(1); });
      main.run();
      finish(1);
    }
    case probe::Command::Kind::read: break;
  }
  finish(1);
}
