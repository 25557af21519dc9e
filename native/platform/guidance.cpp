#include "native/platform/guidance.h"

#include "native/platform/permissions.h"

namespace platform {

std::string privacyPaneURL(PrivacyPane pane) {
  switch (pane) {
    case PrivacyPane::accessibility: return std::string(kPrivacySettingsLink) + "Privacy_Accessibility";
    case PrivacyPane::inputMonitoring: return std::string(kPrivacySettingsLink) + "Privacy_ListenEvent";
    case PrivacyPane::screenRecording: break;
  }
  return std::string(kPrivacySettingsLink) + "Privacy_ScreenCapture";
}

}  // namespace platform
