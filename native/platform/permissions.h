// Privacy permissions that have their own platform calls: the microphone
// (AVFoundation's authorization status and access request) and listening to input
// events (IOKit HID access). Screen capture is WindowServer::preflightScreenCaptureAccess,
// Accessibility trust is Accessibility::isProcessTrusted.
#pragma once

#include <functional>

namespace platform {

// AVAuthorizationStatus values.
namespace av_status {
inline constexpr int notDetermined = 0, restricted = 1, denied = 2, authorized = 3;
}

// IOHIDAccessType values.
namespace hid_access {
inline constexpr int granted = 0, denied = 1, unknown = 2;
}

class Permissions {
 public:
  virtual ~Permissions() = default;
  // AVCaptureDevice authorizationStatusForMediaType: with the audio media type.
  virtual int microphoneStatus() = 0;
  // AVCaptureDevice requestAccessForMediaType:completionHandler: with the audio media
  // type. The completion runs once, on a thread of the platform's choosing, when the
  // user has answered; it may never run.
  virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;
  // IOHIDCheckAccess with the listen-event request type.
  virtual int listenEventAccess() = 0;
};

}  // namespace platform

namespace platform {

// The deep link of the Security & Privacy settings; a pane's anchor follows it.
inline constexpr const char* kPrivacySettingsLink = "x-apple.systempreferences:com.apple.preference.security?";

}  // namespace platform
