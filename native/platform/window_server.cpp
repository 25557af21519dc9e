/*
 * Turns a window level key into its fixed stacking level with one stateless switch.
 */
#include "native/platform/window_server.h"

#include <climits>

namespace platform {

std::int32_t windowLevelForKey(std::int32_t key) {
  namespace k = window_level_key;
  switch (key) {
    case k::base: return INT_MIN;
    case k::minimum: return INT_MIN + 5;
    case k::desktop: return INT_MIN + 25;
    case k::backstopMenu: return -20;
    case k::normal: return 0;
    case k::floating: return 3;
    case k::tornOffMenu: return 3;
    case k::dock: return 20;
    case k::mainMenu: return 24;
    case k::status: return 25;
    // Key order is not level order: this is key 10 at level 8, while dock is key 7 at level 20.
    case k::modalPanel: return 8;
    case k::popUpMenu: return 101;
    case k::dragging: return 500;
    case k::screenSaver: return 1000;
    case k::maximum: return INT_MAX - 16;
    case k::overlay: return 102;
    case k::help: return 200;
    case k::utility: return 19;
    case k::desktopIcon: return INT_MIN + 45;
    case k::cursor: return INT_MAX - 17;
    case k::assistiveTechHigh: return 1500;
    // An unknown key gets the same level as k::normal, so callers cannot tell the two apart.
    default: return 0;
  }
}

}  // namespace platform
