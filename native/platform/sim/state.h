// The simulated desktop's shared state, private to sim/: every part of the desktop reads
// and writes it under `mutex`. Each interface keeps its fields in a section of its own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "native/platform/platform.h"
#include "native/platform/sim/adaptive_mutex.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/sim/scene.h"

namespace platform::sim {

constexpr std::uint64_t kSystemWide = 1;
constexpr std::uint64_t kAppBase = std::uint64_t(1) << 32;
constexpr std::uint64_t kNodeBase = std::uint64_t(1) << 40;

inline std::uint64_t appElementId(pid_t pid) { return kAppBase + static_cast<std::uint32_t>(pid); }

inline bool contains(const RectF& rect, Point point) {
  return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
         point.y < rect.origin.y + rect.size.height;
}

struct Node {
  pid_t pid = 0;
  std::uint64_t parent = 0;
  std::vector<std::uint64_t> children;
  std::string tag;
  std::map<std::string, Attribute> attributes;
  std::vector<std::string> actions;
  std::optional<AXError> actionsError;
  std::optional<AXError> notificationError;
  double latency = 0;
  bool slowAttributes = false;  // some attribute has a latency of its own
  bool destroyed = false;
  int batchLengthDelta = 0;
  float timeout = 0;  // its own messaging timeout; 0: none
  bool application = false;
};

class SimApp;

struct AppRecord {
  AppSpec setup;
  std::shared_ptr<SimApp> object;
  bool terminated = false;
  bool hidden = false;
};

struct ObserverRecord {
  pid_t pid = 0;
  ObserverCallback callback;
  RunLoop* loop = nullptr;
  SourceId source = 0;
  std::set<std::pair<std::uint64_t, std::string>> registered;
};

struct Delivery {
  RunLoop* loop = nullptr;
  SourceId source = 0;
};

struct WorkspaceObservation {
  std::string name;
  Delivery delivery;
  std::function<void(const WorkspaceNotification&)> handler;
};

struct ExitRecord {
  pid_t pid = 0;
  Delivery delivery;
  std::function<void()> handler;
};

struct Repaint {
  RectF area;  // screen points
  std::uint32_t generation = 0;
};

struct ReadHook {
  int remaining = 0;
  std::function<void(Desktop&)> hook;
};

struct State {
  explicit State(Clock& clock) : clock(clock) {}

  Clock& clock;
  Desktop* owner = nullptr;
  mutable AdaptiveMutex mutex;

  // --- accessibility: elements and reads (accessibility_elements.cpp)
  std::map<std::uint64_t, Node> nodes;
  std::map<std::string, std::uint64_t> tags;
  std::vector<std::tuple<std::uint64_t, std::string, std::string>> pendingRefs;  // node, attribute, tag
  std::uint64_t nextNode = kNodeBase;
  float globalTimeout = 0;
  bool trusted = true;
  std::map<std::pair<std::uint64_t, std::string>, ReadHook> readHooks;

  Node* find(std::uint64_t id);
  Node* live(const Element& element);
  double timeoutFor(const Node* node) const;
  std::uint64_t insert(NodeSpec setup, pid_t pid, std::uint64_t parent, std::optional<std::uint64_t> id = std::nullopt);
  void resolveRefs();
  void destroy(std::uint64_t id);
  // One attribute read, without latency: the platform's error code and the value.
  std::pair<AXError, Value> read(std::uint64_t id, Node& node, const std::string& name);
  std::vector<std::string> names(std::uint64_t id, const Node& node) const;
  void logMessage(const char* call, const Element& element, std::vector<std::string> named, AXError result);
  // Read hooks due after this read; run by the caller outside the lock.
  void collectHooks(std::uint64_t id, const std::vector<std::string>& read,
                    std::vector<std::function<void(Desktop&)>>& due);

  // --- accessibility: observers (accessibility_observers.cpp)
  std::map<std::uint64_t, ObserverRecord> observers;
  std::uint64_t nextObserver = 1;

  // --- accessibility: writes and actions (accessibility_actions.cpp)
  std::map<std::pair<std::uint64_t, std::string>, std::function<AXError(Desktop&)>> actionHooks;
  std::map<std::pair<std::uint64_t, std::string>, std::function<AXError(Desktop&, const Value&)>> setHooks;

  // --- workspace (workspace.cpp)
  std::vector<AppRecord> apps;  // launch order, terminated ones kept
  std::optional<pid_t> frontmost;
  std::map<ObservationToken, WorkspaceObservation> workspaceObservers;
  std::map<std::string, std::vector<std::string>> urlHandlers;
  std::vector<std::string> opened;
  std::optional<ActivationPolicy> ownPolicy;

  AppRecord* running(pid_t pid);
  AppRecord* record(const SimApp* object);
  AppRef objectOf(pid_t pid);
  void postNote(const std::string& name, AppRef app);
  void setFront(std::optional<pid_t> pid);
  void terminate(pid_t pid);
  // Records the app and its element tree; the caller makes its object.
  void launch(AppSpec setup);

  // --- processes (processes.cpp)
  pid_t selfPid = 0;
  pid_t parentPid = 0;
  std::optional<std::string> ownExecutable;
  std::set<pid_t> processes;
  std::map<std::uint64_t, ExitRecord> exitWatches;
  std::uint64_t nextToken = 1;  // workspace observations and exit watches

  bool processExists(pid_t pid);

  // --- window server (window_server.cpp)
  std::vector<WindowSpec> windows;
  bool windowListFails = false;
  std::optional<Value> windowListOverride;
  std::optional<Value> session;
  std::vector<DisplaySpec> displays;
  bool displayListFails = false;
  bool captureGranted = true;

  // --- events (events.cpp)
  bool secureInput = false;
  std::optional<Point> pointer;
  std::map<std::uint32_t, std::uint32_t> counters;
  std::map<std::uint32_t, double> lastEvent;
  std::set<std::uint32_t> buttons;
  std::uint64_t flags = 0;
  bool eventCreationFails = false;
  std::function<void(Desktop&, const PostedEvent&)> postHook;
  std::vector<PostedEvent> posted;
  PostLanding postLanding;
  std::optional<std::pair<Point, double>> landingPointer;  // where a delayed post puts the pointer, and when

  // --- what inputs do (input_effects.cpp)
  std::map<pid_t, std::optional<double>> activation;  // an AXFrontmost write: after a delay, or never (nothing)
  std::optional<std::pair<pid_t, double>> pendingFront;  // the app and the uptime it comes to the front
  std::map<std::uint64_t, std::function<void(Desktop&)>> clickHooks;
  std::set<std::uint32_t> postedButtons;  // down between a posted down and its up

  // The default effects of a write or an action that no hook took; nothing when the
  // attribute or action has none. With the lock held.
  std::optional<AXError> writeEffect(std::uint64_t id, Node& node, const std::string& attribute, const Value& value);
  std::optional<AXError> actionEffect(std::uint64_t id, Node& node, const std::string& action);
  // Brings a delayed activation about once its moment has come. With the lock held.
  void settleActivation();
  // The element a click at the point lands on (top window there, deepest element), or 0.
  std::uint64_t clickedElement(Point at);

  // --- capture (capture.cpp)
  int osMajor = 14;
  CaptureBehaviour capture;
  std::map<std::uint32_t, Image> windowImages;
  std::map<std::uint32_t, std::vector<Repaint>> repaints;  // by window number, oldest first

  // A deterministic picture of a window (renderer.cpp).
  Image render(const ShareableWindow& window, std::uint32_t width, std::uint32_t height);

  // --- recognition (recognition.cpp)
  RecognitionScript recognition;

  // --- files and random (files.cpp, random.cpp)
  std::set<std::string> files;
  std::map<std::string, Value> bundleInfo;
  std::uint64_t random = 0;
  bool randomFails = false;

  // --- shared by every part (desktop.cpp)
  std::vector<LoggedMessage> log;
  std::vector<std::thread> workers;
  std::vector<std::function<void()>> neverCalled;  // completions held back, kept alive

  void deliver(const Delivery& delivery, Job job);
  // Runs `work` now, or on a worker after `delay` seconds of the clock. Without the lock.
  void later(double delay, std::function<void()> work);
};

}  // namespace platform::sim
