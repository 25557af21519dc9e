// sim::Desktop: every platform interface over a scene, safe to use from several threads.
//
// - Messages to an element wait for its latency (node latency plus attribute latencies)
//   on the desktop's clock, outside the desktop's lock; beyond the messaging timeout in
//   force (the element's own, else the system-wide one, else 6 s) the caller waits the
//   timeout and gets cannotComplete. A manual clock moves instead of sleeping.
// - A destroyed element (removed, or its app terminated) answers invalidUIElement; an
//   attribute it lacks answers attributeUnsupported; one without a value, noValue.
// - Without trust every accessibility call answers apiDisabled.
// - Observer notifications, workspace notifications and exit watches are delivered as
//   jobs on the run loop they were installed on, only while installed.
// - Every message and every posted event is logged for assertions.
// - Run loops handed to the desktop (observer sources, workspace observations, exit
//   watches) must outlive what was installed on them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "native/platform/platform.h"
#include "native/platform/sim/scene.h"

namespace platform::sim {

// One message sent to an app, as logged.
struct LoggedMessage {
  std::string call;                // "copyAttributeValue", "copyMultipleAttributeValues", ...
  Element element;
  std::vector<std::string> names;  // the attributes, action or notification named
  AXError result = AXError::success;
};

struct PostedEvent {
  EventTap tap = EventTap::hid;
  MouseEvent event;
};

// How window captures behave.
struct CaptureBehaviour {
  bool shareableFails = false;
  bool captureFails = false;
  bool neverCompletes = false;
  double delay = 0;  // seconds before the completion, on another thread
};

// How text recognition behaves.
struct RecognitionScript {
  std::optional<std::vector<RecognizedText>> results = std::vector<RecognizedText>{};  // nothing: fails
  double delay = 0;
  bool neverCompletes = false;  // until cancelled
};

class Desktop final : public Accessibility,
                      public WindowServer,
                      public Workspace,
                      public Processes,
                      public Events,
                      public Capture,
                      public Recognizer,
                      public Files,
                      public Random {
 public:
  explicit Desktop(Scene scene = Scene::standard(), Clock& clock = systemClock());
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The interfaces, bundled, on this desktop's clock.
  Platform platform();
  Clock& clock() { return clock_; }

  // --- looking things up
  // The element tagged `tag` in the scene (or added later); Element{} when none.
  Element element(const std::string& tag) const;
  bool destroyed(const Element& element) const;

  // --- apps
  AppRef launch(AppSpec app);                  // posts didLaunchApplication
  void terminate(pid_t pid);                   // posts didTerminateApplication, fires exit watches
  AppRef relaunchSamePid(pid_t pid);           // terminate, then launch the same app again
  void setFrontmost(std::optional<pid_t> pid); // posts didActivateApplication for an app
  void setHidden(pid_t pid, bool hidden);

  // --- elements
  void setAttribute(const Element& element, const std::string& name, Attribute attribute);
  void setValue(const Element& element, const std::string& name, Value value);
  void removeAttribute(const Element& element, const std::string& name);
  void setLatency(const Element& element, double seconds);
  void setBatchLengthDelta(const Element& element, int delta);
  Element addChild(const Element& parent, NodeSpec child, std::optional<std::size_t> index = std::nullopt);
  // Destroys the element and its subtree and takes it out of its parent's children.
  void remove(const Element& element);
  // Runs `hook` (outside the lock) in place of the default effect of an action or of
  // setting an attribute on the element; the hook's answer is the call's answer.
  void onAction(const Element& element, const std::string& action, std::function<AXError(Desktop&)> hook);
  void onSet(const Element& element, const std::string& attribute,
             std::function<AXError(Desktop&, const Value&)> hook);
  // Runs `hook` once, outside the lock, right after the n-th read (1 = the first) of the
  // attribute on the element, before the answer is returned: for races.
  void afterRead(const Element& element, const std::string& attribute, int n, std::function<void(Desktop&)> hook);
  // Delivers `notification` about `element` to every observer of its app that registered
  // it on that element or on the app element.
  void emit(const Element& element, const std::string& notification);

  // --- window server
  void addWindow(WindowSpec window, std::optional<std::size_t> index = std::nullopt);
  void removeWindow(std::uint32_t number);
  void updateWindow(std::uint32_t number, const std::function<void(WindowSpec&)>& change);
  void setWindowListFails(bool fails);
  // Fault: answer this raw value as the window list (for lists of the wrong shape).
  void setWindowListOverride(std::optional<Value> raw);
  void setSession(std::optional<Value> dictionary);
  void setSessionValue(const std::string& key, Value value);
  void setDisplays(std::vector<DisplaySpec> displays);
  void setDisplayAsleep(DisplayId display, bool asleep);
  void setDisplayListFails(bool fails);
  void setCaptureGranted(bool granted);

  // --- workspace notifications and system state
  void postWorkspace(const std::string& name, std::optional<pid_t> pid = std::nullopt);
  void setTrusted(bool trusted);
  void setSecureInput(bool on);
  void setUrlHandlers(const std::string& scheme, std::optional<std::vector<std::string>> bundlePaths);
  void addFile(const std::string& path);
  void setBundleInfo(const std::string& bundlePath, Value info);
  void setRandomFails(bool fails);
  void addProcess(pid_t pid);  // a process that runs no app

  // --- input
  void setPointer(std::optional<Point> location);  // nothing: no event can be created
  // The user did something: counts one event of `type` now and, for mouse moves, moves the pointer.
  void input(std::uint32_t type, std::optional<Point> location = std::nullopt);
  void setButton(std::uint32_t button, bool down);
  void setFlags(std::uint64_t flags);
  void setEventCreationFails(bool fails);
  // Runs `hook` (outside the lock) after each posted event is logged: a click may open a
  // menu, for instance. Posted events move the pointer but are not user input: the HID
  // counters count only input().
  void onPost(std::function<void(Desktop&, const PostedEvent&)> hook);

  // --- capture and recognition
  void setCaptureBehaviour(CaptureBehaviour behaviour);
  void setWindowImage(std::uint32_t number, Image image);
  void setRecognition(RecognitionScript script);

  // --- the log
  std::vector<LoggedMessage> messages() const;
  std::size_t messageCount(const std::string& call) const;
  std::vector<PostedEvent> postedEvents() const;
  std::vector<std::string> openedURLs() const;
  // The activation policy this process last set for itself (nothing before).
  std::optional<ActivationPolicy> ownActivationPolicy() const;
  void clearLog();

  // --- Accessibility
  bool isProcessTrusted() override;
  Element systemWide() override;
  Element application(pid_t pid) override;
  AXResult<pid_t> pid(const Element& element) override;
  AXError setMessagingTimeout(const Element& element, float seconds) override;
  AXResult<Value> copyAttributeValue(const Element& element, const std::string& attribute) override;
  AXResult<Value> copyMultipleAttributeValues(const Element& element, const std::vector<std::string>& attributes,
                                              bool stopOnError) override;
  AXResult<std::int64_t> attributeValueCount(const Element& element, const std::string& attribute) override;
  AXResult<Value> copyAttributeValues(const Element& element, const std::string& attribute, std::int64_t index,
                                      std::int64_t maxValues) override;
  AXResult<Value> copyAttributeNames(const Element& element) override;
  AXResult<Value> copyActionNames(const Element& element) override;
  AXError performAction(const Element& element, const std::string& action) override;
  AXResult<bool> isAttributeSettable(const Element& element, const std::string& attribute) override;
  AXError setAttributeValue(const Element& element, const std::string& attribute, const Value& value) override;
  AXResult<Element> elementAtPosition(const Element& element, float x, float y) override;
  AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t pid, ObserverCallback callback) override;

  // --- WindowServer
  std::optional<Value> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) override;
  std::optional<Value> copyCurrentSessionDictionary() override;
  DisplayList onlineDisplayList(std::uint32_t maxDisplays) override;
  bool displayIsAsleep(DisplayId display) override;
  DisplayId mainDisplay() override;
  RectF displayBounds(DisplayId display) override;
  bool preflightScreenCaptureAccess() override;
  std::int64_t windowNumberAtPoint(Point appKitPoint, std::int64_t below) override;

  // --- Workspace
  std::vector<AppRef> runningApplications() override;
  AppRef runningApplication(pid_t pid) override;
  std::vector<AppRef> runningApplications(const std::string& bundleIdentifier) override;
  AppRef frontmostApplication() override;
  ObservationToken addObserver(const std::string& name, RunLoop& queue,
                               std::function<void(const WorkspaceNotification&)> handler) override;
  void removeObserver(ObservationToken token) override;
  std::optional<std::vector<std::string>> applicationsToOpen(const std::string& url) override;
  bool openURL(const std::string& url) override;
  bool setActivationPolicy(ActivationPolicy policy) override;

  // --- Processes
  pid_t selfPid() override;
  pid_t parentPid() override;
  int signalZero(pid_t pid) override;
  std::shared_ptr<ExitWatch> watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) override;
  std::optional<std::string> executablePath() override;

  // --- Events
  std::optional<Point> pointerLocation() override;
  std::uint32_t counterForEventType(std::int32_t state, std::uint32_t type) override;
  double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) override;
  bool buttonState(std::int32_t state, std::uint32_t button) override;
  std::uint64_t flagsState(std::int32_t state) override;
  std::uint64_t pressedMouseButtons() override;
  bool isSecureEventInputEnabled() override;
  std::shared_ptr<EventSource> createSource(std::int32_t state) override;
  void post(EventTap tap, const MouseEvent& event) override;

  // --- Capture
  int osMajorVersion() override;
  void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                        std::function<void(std::optional<std::vector<ShareableWindow>>)> done) override;
  double pointPixelScale(const ShareableWindow& window) override;
  void captureImage(const ShareableWindow& window, const CaptureConfiguration& configuration,
                    std::function<void(std::optional<Image>)> done) override;

  // --- Recognizer
  std::shared_ptr<RecognitionTask> recognize(
      const Image& image, std::function<void(std::optional<std::vector<RecognizedText>>)> done) override;

  // --- Files
  bool fileExists(const std::string& path) override;
  std::optional<Value> bundleInfo(const std::string& bundlePath) override;
  std::optional<std::string> resolvingSymlinks(const std::string& path) override;

  // --- Random
  bool fill(std::span<std::uint8_t> bytes) override;

  struct State;  // everything behind the lock (desktop.cpp)

 private:
  Clock& clock_;
  std::shared_ptr<State> state_;
};

}  // namespace platform::sim
