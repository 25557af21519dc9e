#include "native/platform/sim/desktop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>

namespace platform::sim {

namespace {

constexpr std::uint64_t kSystemWide = 1;
constexpr std::uint64_t kAppBase = std::uint64_t(1) << 32;
constexpr std::uint64_t kNodeBase = std::uint64_t(1) << 40;

std::uint64_t appElementId(pid_t pid) { return kAppBase + static_cast<std::uint32_t>(pid); }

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

struct ReadHook {
  int remaining = 0;
  std::function<void(Desktop&)> hook;
};

std::string scheme(const std::string& url) {
  auto colon = url.find(':');
  return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

bool contains(const RectF& rect, Point point) {
  return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
         point.y < rect.origin.y + rect.size.height;
}

}  // namespace

struct Desktop::State {
  explicit State(Clock& clock) : clock(clock) {}

  Clock& clock;
  Desktop* owner = nullptr;
  mutable std::mutex mutex;

  // accessibility
  std::map<std::uint64_t, Node> nodes;
  std::map<std::string, std::uint64_t> tags;
  std::vector<std::tuple<std::uint64_t, std::string, std::string>> pendingRefs;  // node, attribute, tag
  std::uint64_t nextNode = kNodeBase;
  float globalTimeout = 0;
  bool trusted = true;
  std::map<std::pair<std::uint64_t, std::string>, std::function<AXError(Desktop&)>> actionHooks;
  std::map<std::pair<std::uint64_t, std::string>, std::function<AXError(Desktop&, const Value&)>> setHooks;
  std::map<std::pair<std::uint64_t, std::string>, ReadHook> readHooks;
  std::map<std::uint64_t, ObserverRecord> observers;
  std::uint64_t nextObserver = 1;

  // apps and processes
  std::vector<AppRecord> apps;  // launch order, terminated ones kept
  std::optional<pid_t> frontmost;
  pid_t selfPid = 0;
  pid_t parentPid = 0;
  std::optional<std::string> ownExecutable;
  std::set<pid_t> processes;
  std::map<ObservationToken, WorkspaceObservation> workspaceObservers;
  std::map<std::uint64_t, ExitRecord> exitWatches;
  std::uint64_t nextToken = 1;
  std::map<std::string, std::vector<std::string>> urlHandlers;

  // window server
  std::vector<WindowSpec> windows;
  bool windowListFails = false;
  std::optional<Value> windowListOverride;
  std::optional<Value> session;
  std::vector<DisplaySpec> displays;
  bool displayListFails = false;
  bool captureGranted = true;

  // events
  bool secureInput = false;
  std::optional<Point> pointer;
  std::map<std::uint32_t, std::uint32_t> counters;
  std::map<std::uint32_t, double> lastEvent;
  std::set<std::uint32_t> buttons;
  std::uint64_t flags = 0;
  bool eventCreationFails = false;
  std::function<void(Desktop&, const PostedEvent&)> postHook;

  // capture, recognition, files, random
  int osMajor = 14;
  CaptureBehaviour capture;
  std::map<std::uint32_t, Image> windowImages;
  RecognitionScript recognition;
  std::set<std::string> files;
  std::map<std::string, Value> bundleInfo;
  std::uint64_t random = 0;
  bool randomFails = false;
  std::vector<std::thread> workers;
  std::vector<std::function<void()>> neverCalled;  // completions that never come, kept alive

  // the log
  std::vector<LoggedMessage> log;
  std::vector<PostedEvent> posted;
  std::vector<std::string> opened;
  std::optional<ActivationPolicy> ownPolicy;

  // --- helpers; all with `mutex` held

  Node* find(std::uint64_t id) {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : &it->second;
  }

  Node* live(const Element& element) {
    Node* node = find(element.id);
    return node && !node->destroyed ? node : nullptr;
  }

  AppRecord* running(pid_t pid) {
    for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
      if (it->setup.pid == pid && !it->terminated) return &*it;
    }
    return nullptr;
  }

  AppRecord* record(const SimApp* object);

  double timeoutFor(const Node* node) const {
    if (node && node->timeout > 0) return node->timeout;
    if (globalTimeout > 0) return globalTimeout;
    return kDefaultMessagingTimeout;
  }

  void deliver(const Delivery& delivery, Job job) {
    if (delivery.loop && delivery.source) delivery.loop->signal(delivery.source, std::move(job));
  }

  std::uint64_t insert(NodeSpec setup, pid_t pid, std::uint64_t parent, std::optional<std::uint64_t> id = std::nullopt) {
    std::uint64_t nodeId = id ? *id : nextNode++;
    Node node;
    node.pid = pid;
    node.parent = parent;
    node.tag = setup.tag;
    node.attributes = std::move(setup.attributes);
    node.actions = std::move(setup.actions);
    node.actionsError = setup.actionsError;
    node.notificationError = setup.notificationError;
    node.latency = setup.latency;
    node.destroyed = setup.destroyed;
    node.batchLengthDelta = setup.batchLengthDelta;
    node.application = id.has_value();
    nodes[nodeId] = std::move(node);
    if (!setup.tag.empty()) tags[setup.tag] = nodeId;
    for (auto& [attribute, target] : setup.refs) pendingRefs.emplace_back(nodeId, attribute, target);
    for (auto& child : setup.children) {
      std::uint64_t childId = insert(std::move(child), pid, nodeId);
      nodes[nodeId].children.push_back(childId);
    }
    return nodeId;
  }

  void resolveRefs() {
    std::erase_if(pendingRefs, [this](auto& pending) {
      auto& [nodeId, attribute, target] = pending;
      auto tag = tags.find(target);
      if (tag == tags.end()) return false;
      if (Node* node = find(nodeId)) node->attributes[attribute].value = Element{tag->second};
      return true;
    });
  }

  void destroy(std::uint64_t id) {
    Node* node = find(id);
    if (!node) return;
    node->destroyed = true;
    for (auto child : node->children) destroy(child);
  }

  // One attribute read, without latency: the platform's error code and the value.
  std::pair<AXError, Value> read(std::uint64_t id, Node& node, const std::string& name) {
    auto it = node.attributes.find(name);
    if (it != node.attributes.end()) {
      if (it->second.error != AXError::success) return {it->second.error, Value()};
      if (it->second.value.isNone()) return {AXError::noValue, Value()};
      return {AXError::success, it->second.value};
    }
    if (id == kSystemWide) {
      AppRecord* front = frontmost ? running(*frontmost) : nullptr;
      if (name == "AXRole") return {AXError::success, Value("AXSystemWide")};
      if (name == "AXFocusedApplication") {
        if (!front) return {AXError::noValue, Value()};
        return {AXError::success, Value(Element{appElementId(front->setup.pid)})};
      }
      if (name == "AXFocusedUIElement") {
        if (!front) return {AXError::noValue, Value()};
        Node* app = live(Element{appElementId(front->setup.pid)});
        return app ? read(appElementId(front->setup.pid), *app, name) : std::pair{AXError::noValue, Value()};
      }
      return {AXError::attributeUnsupported, Value()};
    }
    if (name == "AXChildren") {
      Array children;
      for (auto child : node.children) {
        if (Node* found = find(child); found && !found->destroyed) children.push_back(Element{child});
      }
      return {AXError::success, Value(std::move(children))};
    }
    if (name == "AXWindows" && node.application) {
      Array windows;
      for (auto child : node.children) {
        Node* found = find(child);
        if (!found || found->destroyed) continue;
        auto role = found->attributes.find("AXRole");
        if (role != found->attributes.end() && role->second.value == Value("AXWindow")) windows.push_back(Element{child});
      }
      return {AXError::success, Value(std::move(windows))};
    }
    if (name == "AXParent" && node.parent != 0) return {AXError::success, Value(Element{node.parent})};
    return {AXError::attributeUnsupported, Value()};
  }

  std::vector<std::string> names(std::uint64_t id, const Node& node) const {
    std::vector<std::string> out;
    for (auto& [name, unused] : node.attributes) out.push_back(name);
    auto add = [&](const char* name) {
      if (!node.attributes.count(name)) out.push_back(name);
    };
    if (id != kSystemWide) add("AXChildren");
    if (node.parent != 0) add("AXParent");
    if (node.application) add("AXWindows");
    return out;
  }

  void logMessage(const char* call, const Element& element, std::vector<std::string> named, AXError result) {
    log.push_back(LoggedMessage{call, element, std::move(named), result});
  }

  // Read hooks due after this read; run by the caller outside the lock.
  void collectHooks(std::uint64_t id, const std::vector<std::string>& read, std::vector<std::function<void(Desktop&)>>& due) {
    for (auto& name : read) {
      auto it = readHooks.find({id, name});
      if (it == readHooks.end()) continue;
      if (--it->second.remaining == 0) {
        due.push_back(std::move(it->second.hook));
        readHooks.erase(it);
      }
    }
  }

  void postNote(const std::string& name, AppRef app) {
    WorkspaceNotification note{name, std::move(app)};
    for (auto& [token, observation] : workspaceObservers) {
      if (observation.name != name) continue;
      auto handler = observation.handler;
      deliver(observation.delivery, [handler, note] { handler(note); });
    }
  }

  // A deterministic picture of a window: a tint from its number, then every framed
  // element of its app painted in tree order, coloured by its role, title and value, so
  // that a digest changes exactly when the scene does.
  Image render(const ShareableWindow& window, std::uint32_t width, std::uint32_t height) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
    auto fill = [&](double x0, double y0, double x1, double y1, std::uint32_t colour) {
      auto clampTo = [](double v, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, double(limit)));
      };
      std::uint32_t left = clampTo(x0, width), right = clampTo(x1, width);
      std::uint32_t top = clampTo(y0, height), bottom = clampTo(y1, height);
      for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
          std::uint8_t* pixel = &image.rgba[(std::size_t(y) * width + x) * 4];
          pixel[0] = std::uint8_t(colour >> 16);
          pixel[1] = std::uint8_t(colour >> 8);
          pixel[2] = std::uint8_t(colour);
          pixel[3] = 255;
        }
      }
    };
    auto hash = [](const std::string& text) {
      std::uint32_t h = 2166136261u;
      for (unsigned char c : text) h = (h ^ c) * 16777619u;
      return h;
    };
    fill(0, 0, width, height, hash("window " + std::to_string(window.windowID)));
    double sx = window.frame.size.width > 0 ? width / window.frame.size.width : 1;
    double sy = window.frame.size.height > 0 ? height / window.frame.size.height : 1;
    std::function<void(std::uint64_t)> paint = [&](std::uint64_t id) {
      Node* node = find(id);
      if (!node || node->destroyed) return;
      auto position = node->attributes.find("AXPosition");
      auto size = node->attributes.find("AXSize");
      if (position != node->attributes.end() && size != node->attributes.end() && position->second.value.asPoint() &&
          size->second.value.asSize()) {
        Point at = *position->second.value.asPoint();
        Size extent = *size->second.value.asSize();
        std::string look;
        for (const char* name : {"AXRole", "AXTitle", "AXValue"}) {
          auto it = node->attributes.find(name);
          look += (it == node->attributes.end() ? std::string("-") : it->second.value.describe()) + "|";
        }
        double x = (at.x - window.frame.origin.x) * sx, y = (at.y - window.frame.origin.y) * sy;
        fill(x, y, x + extent.width * sx, y + extent.height * sy, hash(look));
      }
      for (auto child : node->children) paint(child);
    };
    paint(appElementId(window.pid));
    return image;
  }

  AppRef objectOf(pid_t pid);
  void setFront(std::optional<pid_t> pid);
  void terminate(pid_t pid);
  AppRef launch(AppSpec setup);
};

namespace {

class SimApp final : public RunningApplication {
 public:
  SimApp(std::weak_ptr<Desktop::State> state, pid_t pid) : state_(std::move(state)), pid_(pid) {}

  pid_t processIdentifier() const override { return pid_; }
  std::optional<std::string> bundleIdentifier() const override {
    return read([](const AppRecord& r) { return r.setup.bundleId; }).value_or(std::nullopt);
  }
  std::optional<std::string> bundleURL() const override {
    return read([](const AppRecord& r) { return r.setup.bundlePath; }).value_or(std::nullopt);
  }
  std::optional<std::string> executableURL() const override {
    return read([](const AppRecord& r) { return r.setup.executablePath; }).value_or(std::nullopt);
  }
  std::optional<std::string> localizedName() const override {
    return read([](const AppRecord& r) { return r.setup.name; }).value_or(std::nullopt);
  }
  ActivationPolicy activationPolicy() const override {
    return read([](const AppRecord& r) { return r.setup.policy; }).value_or(ActivationPolicy::prohibited);
  }
  bool isTerminated() const override { return read([](const AppRecord& r) { return r.terminated; }).value_or(true); }
  bool isHidden() const override { return read([](const AppRecord& r) { return r.hidden; }).value_or(false); }
  bool isActive() const override {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    return record && !record->terminated && state->frontmost == pid_;
  }
  bool activate(std::uint32_t) override {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    if (!record || record->terminated) return false;
    record->hidden = false;
    state->setFront(pid_);
    return true;
  }
  bool hide() override { return setHidden(true); }
  bool unhide() override { return setHidden(false); }

 private:
  template <class F>
  auto read(F field) const -> std::optional<std::decay_t<decltype(field(std::declval<const AppRecord&>()))>> {
    auto state = state_.lock();
    if (!state) return std::nullopt;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    if (!record) return std::nullopt;
    return field(*record);
  }

  bool setHidden(bool hidden) {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    if (!record || record->terminated) return false;
    if (record->hidden != hidden) {
      record->hidden = hidden;
      state->postNote(hidden ? workspace_note::didHideApplication : workspace_note::didUnhideApplication, record->object);
    }
    return true;
  }

  std::weak_ptr<Desktop::State> state_;
  pid_t pid_;
};

}  // namespace

AppRecord* Desktop::State::record(const SimApp* object) {
  for (auto& app : apps) {
    if (app.object.get() == object) return &app;
  }
  return nullptr;
}

AppRef Desktop::State::objectOf(pid_t pid) {
  AppRecord* app = running(pid);
  return app ? app->object : nullptr;
}

void Desktop::State::setFront(std::optional<pid_t> pid) {
  if (pid && !running(*pid)) pid.reset();
  bool changed = frontmost != pid;
  frontmost = pid;
  if (changed && pid) postNote(workspace_note::didActivateApplication, objectOf(*pid));
}

void Desktop::State::terminate(pid_t pid) {
  AppRecord* app = running(pid);
  if (!app) return;
  app->terminated = true;
  destroy(appElementId(pid));
  std::erase_if(windows, [pid](const WindowSpec& window) { return window.pid == pid; });
  if (frontmost == pid) frontmost.reset();
  postNote(workspace_note::didTerminateApplication, app->object);
  for (auto it = exitWatches.begin(); it != exitWatches.end();) {
    if (it->second.pid == pid) {
      deliver(it->second.delivery, it->second.handler);
      it = exitWatches.erase(it);
    } else {
      ++it;
    }
  }
}

AppRef Desktop::State::launch(AppSpec setup) {
  if (running(setup.pid)) terminate(setup.pid);
  pid_t pid = setup.pid;
  NodeSpec element = setup.element;
  if (!element.attributes.count("AXRole")) element.set("AXRole", "AXApplication");
  nodes.erase(appElementId(pid));
  insert(std::move(element), pid, 0, appElementId(pid));
  resolveRefs();
  if (setup.bundlePath && setup.info) bundleInfo[*setup.bundlePath] = *setup.info;
  setup.element = NodeSpec{};
  AppRecord record;
  record.hidden = setup.hidden;
  record.setup = std::move(setup);
  record.object = nullptr;
  apps.push_back(std::move(record));
  return nullptr;  // the caller makes the object (it needs the shared state)
}

namespace {

class SimObserver final : public AXObserver {
 public:
  SimObserver(std::weak_ptr<Desktop::State> state, std::uint64_t id, pid_t pid)
      : state_(std::move(state)), id_(id), pid_(pid) {}
  ~SimObserver() override {
    removeSource();
    if (auto state = state_.lock()) {
      std::lock_guard lock(state->mutex);
      state->observers.erase(id_);
    }
  }

  AXError addNotification(const Element& element, const std::string& notification) override {
    return change(element, notification, true);
  }
  AXError removeNotification(const Element& element, const std::string& notification) override {
    return change(element, notification, false);
  }

  void addSource(RunLoop& loop) override {
    removeSource();
    auto state = state_.lock();
    if (!state) return;
    SourceId source = loop.addSource();
    std::lock_guard lock(state->mutex);
    auto& record = state->observers[id_];
    record.loop = &loop;
    record.source = source;
  }

  void removeSource() override {
    auto state = state_.lock();
    if (!state) return;
    RunLoop* loop = nullptr;
    SourceId source = 0;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->observers.find(id_);
      if (it == state->observers.end()) return;
      std::swap(loop, it->second.loop);
      std::swap(source, it->second.source);
    }
    if (loop && source) loop->removeSource(source);
  }

  bool sourceInstalled() const override {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    auto it = state->observers.find(id_);
    return it != state->observers.end() && it->second.source != 0;
  }

  pid_t pid() const override { return pid_; }

 private:
  AXError change(const Element& element, const std::string& notification, bool add) {
    auto state = state_.lock();
    if (!state) return AXError::invalidUIElementObserver;
    std::lock_guard lock(state->mutex);
    const char* call = add ? "addNotification" : "removeNotification";
    AXError result = AXError::success;
    Node* node = state->live(element);
    auto it = state->observers.find(id_);
    if (!state->trusted) {
      result = AXError::apiDisabled;
    } else if (it == state->observers.end()) {
      result = AXError::invalidUIElementObserver;
    } else if (!node) {
      result = AXError::invalidUIElement;
    } else if (node->pid != pid_) {
      result = AXError::illegalArgument;
    } else if (node->notificationError) {
      result = *node->notificationError;
    } else if (add) {
      if (!it->second.registered.insert({element.id, notification}).second) result = AXError::notificationAlreadyRegistered;
    } else if (it->second.registered.erase({element.id, notification}) == 0) {
      result = AXError::notificationNotRegistered;
    }
    state->logMessage(call, element, {notification}, result);
    return result;
  }

  std::weak_ptr<Desktop::State> state_;
  std::uint64_t id_;
  pid_t pid_;
};

class SimExitWatch final : public ExitWatch {
 public:
  SimExitWatch(std::weak_ptr<Desktop::State> state, std::uint64_t id, Delivery delivery)
      : state_(std::move(state)), id_(id), delivery_(delivery) {}
  ~SimExitWatch() override { cancel(); }
  void cancel() override {
    if (auto state = state_.lock()) {
      std::lock_guard lock(state->mutex);
      state->exitWatches.erase(id_);
    }
    if (delivery_.loop && delivery_.source) delivery_.loop->removeSource(delivery_.source);
    delivery_ = {};
  }

 private:
  std::weak_ptr<Desktop::State> state_;
  std::uint64_t id_;
  Delivery delivery_;
};

class SimEventSource final : public EventSource {
 public:
  SimEventSource(std::weak_ptr<Desktop::State> state, std::int32_t stateId) : state_(std::move(state)), stateId_(stateId) {}
  void setLocalEventsSuppressionInterval(double) override {}
  void setLocalEventsFilterDuringSuppressionState(std::uint32_t, std::uint32_t) override {}
  std::optional<MouseEvent> createMouseEvent(std::uint32_t type, Point location, std::uint32_t button) override {
    auto state = state_.lock();
    if (!state) return std::nullopt;
    std::lock_guard lock(state->mutex);
    if (state->eventCreationFails) return std::nullopt;
    return MouseEvent{type, location, button, 0, stateId_};
  }

 private:
  std::weak_ptr<Desktop::State> state_;
  std::int32_t stateId_;
};

struct TaskState {
  std::mutex mutex;
  std::function<void(std::optional<std::vector<RecognizedText>>)> done;
};

class SimRecognitionTask final : public RecognitionTask {
 public:
  explicit SimRecognitionTask(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
  void cancel() override {
    std::function<void(std::optional<std::vector<RecognizedText>>)> done;
    {
      std::lock_guard lock(state_->mutex);
      std::swap(done, state_->done);
    }
    if (done) done(std::nullopt);
  }

 private:
  std::shared_ptr<TaskState> state_;
};

// Answers a task's completion once, unless it was cancelled first.
void complete(const std::shared_ptr<TaskState>& task, std::optional<std::vector<RecognizedText>> results) {
  std::function<void(std::optional<std::vector<RecognizedText>>)> done;
  {
    std::lock_guard lock(task->mutex);
    std::swap(done, task->done);
  }
  if (done) done(std::move(results));
}

std::uint64_t nextRandom(std::uint64_t& state) {
  // splitmix64: deterministic per seed.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

// ---------------------------------------------------------------- construction

Desktop::Desktop(Scene scene, Clock& clock) : clock_(clock), state_(std::make_shared<State>(clock)) {
  State& s = *state_;
  s.owner = this;
  s.nodes[kSystemWide] = Node{};
  s.trusted = scene.trusted;
  s.secureInput = scene.secureInput;
  s.captureGranted = scene.captureGranted;
  s.displayListFails = scene.displayListFails;
  s.windowListFails = scene.windowListFails;
  s.osMajor = scene.osMajor;
  s.selfPid = scene.selfPid;
  s.parentPid = scene.parentPid;
  s.ownExecutable = scene.ownExecutable;
  s.pointer = scene.pointer;
  s.urlHandlers = scene.urlHandlers;
  s.files = scene.files;
  s.bundleInfo = scene.bundleInfo;
  s.random = scene.randomSeed;
  s.randomFails = scene.randomFails;
  s.session = scene.session;
  s.displays = scene.displays;
  s.windows = scene.windows;
  for (auto& setup : scene.apps) launch(std::move(setup));
  std::lock_guard lock(s.mutex);
  s.setFront(scene.frontmost);
}

Desktop::~Desktop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    workers.swap(state_->workers);
  }
  for (auto& worker : workers) worker.join();
}

Platform Desktop::platform() {
  return Platform{clock_, *this, *this, *this, *this, *this, *this, *this, *this, *this};
}

// ---------------------------------------------------------------- test controls

Element Desktop::element(const std::string& tag) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->tags.find(tag);
  return it == state_->tags.end() ? Element{} : Element{it->second};
}

bool Desktop::destroyed(const Element& element) const {
  std::lock_guard lock(state_->mutex);
  return state_->live(element) == nullptr;
}

AppRef Desktop::launch(AppSpec app) {
  std::lock_guard lock(state_->mutex);
  pid_t pid = app.pid;
  state_->launch(std::move(app));
  auto object = std::make_shared<SimApp>(state_, pid);
  state_->apps.back().object = object;
  state_->postNote(workspace_note::didLaunchApplication, object);
  return object;
}

void Desktop::terminate(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  state_->terminate(pid);
}

AppRef Desktop::relaunchSamePid(pid_t pid) {
  AppSpec setup;
  {
    std::lock_guard lock(state_->mutex);
    AppRecord* app = state_->running(pid);
    if (!app) return nullptr;
    setup = app->setup;
  }
  // The tree starts afresh: a bare application element.
  setup.element = node("AXApplication");
  if (setup.name) setup.element.set("AXTitle", *setup.name);
  return launch(std::move(setup));
}

void Desktop::setFrontmost(std::optional<pid_t> pid) {
  std::lock_guard lock(state_->mutex);
  state_->setFront(pid);
}

void Desktop::setHidden(pid_t pid, bool hidden) {
  AppRef app = runningApplication(pid);
  if (!app) return;
  if (hidden) app->hide();
  else app->unhide();
}

void Desktop::setAttribute(const Element& element, const std::string& name, Attribute attribute) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->attributes[name] = std::move(attribute);
}

void Desktop::setValue(const Element& element, const std::string& name, Value value) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) {
    Attribute& attribute = node->attributes[name];
    attribute.value = std::move(value);
    attribute.error = AXError::success;
  }
}

void Desktop::removeAttribute(const Element& element, const std::string& name) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->attributes.erase(name);
}

void Desktop::setLatency(const Element& element, double seconds) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->latency = seconds;
}

void Desktop::setBatchLengthDelta(const Element& element, int delta) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->batchLengthDelta = delta;
}

Element Desktop::addChild(const Element& parent, NodeSpec child, std::optional<std::size_t> index) {
  std::lock_guard lock(state_->mutex);
  Node* node = state_->find(parent.id);
  if (!node) return Element{};
  pid_t pid = node->pid;
  std::uint64_t id = state_->insert(std::move(child), pid, parent.id);
  node = state_->find(parent.id);  // the map may not move nodes, but stay safe
  auto at = index && *index < node->children.size() ? node->children.begin() + *index : node->children.end();
  node->children.insert(at, id);
  state_->resolveRefs();
  return Element{id};
}

void Desktop::remove(const Element& element) {
  std::lock_guard lock(state_->mutex);
  Node* node = state_->find(element.id);
  if (!node) return;
  if (Node* parent = state_->find(node->parent)) std::erase(parent->children, element.id);
  state_->destroy(element.id);
}

void Desktop::onAction(const Element& element, const std::string& action, std::function<AXError(Desktop&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->actionHooks[{element.id, action}] = std::move(hook);
}

void Desktop::onSet(const Element& element, const std::string& attribute,
                    std::function<AXError(Desktop&, const Value&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->setHooks[{element.id, attribute}] = std::move(hook);
}

void Desktop::afterRead(const Element& element, const std::string& attribute, int n, std::function<void(Desktop&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->readHooks[{element.id, attribute}] = ReadHook{std::max(n, 1), std::move(hook)};
}

void Desktop::emit(const Element& element, const std::string& notification) {
  std::lock_guard lock(state_->mutex);
  Node* node = state_->find(element.id);
  if (!node) return;
  std::uint64_t app = appElementId(node->pid);
  for (auto& [id, observer] : state_->observers) {
    if (observer.pid != node->pid || !observer.source) continue;
    if (!observer.registered.count({element.id, notification}) && !observer.registered.count({app, notification})) continue;
    auto callback = observer.callback;
    state_->deliver(Delivery{observer.loop, observer.source},
                    [callback, element, notification] { callback(element, notification); });
  }
}

void Desktop::addWindow(WindowSpec window, std::optional<std::size_t> index) {
  std::lock_guard lock(state_->mutex);
  auto& windows = state_->windows;
  auto at = index && *index < windows.size() ? windows.begin() + *index : windows.end();
  windows.insert(at, std::move(window));
}

void Desktop::removeWindow(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->windows, [number](const WindowSpec& window) { return window.number == number; });
}

void Desktop::updateWindow(std::uint32_t number, const std::function<void(WindowSpec&)>& change) {
  std::lock_guard lock(state_->mutex);
  for (auto& window : state_->windows) {
    if (window.number == number) change(window);
  }
}

void Desktop::setWindowListFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->windowListFails = fails;
}

void Desktop::setWindowListOverride(std::optional<Value> raw) {
  std::lock_guard lock(state_->mutex);
  state_->windowListOverride = std::move(raw);
}

void Desktop::setSession(std::optional<Value> dictionary) {
  std::lock_guard lock(state_->mutex);
  state_->session = std::move(dictionary);
}

void Desktop::setSessionValue(const std::string& key, Value value) {
  std::lock_guard lock(state_->mutex);
  Dictionary entries;
  if (state_->session && state_->session->asDictionary()) entries = *state_->session->asDictionary();
  entries[key] = std::move(value);
  state_->session = Value(std::move(entries));
}

void Desktop::setDisplays(std::vector<DisplaySpec> displays) {
  std::lock_guard lock(state_->mutex);
  state_->displays = std::move(displays);
}

void Desktop::setDisplayAsleep(DisplayId display, bool asleep) {
  std::lock_guard lock(state_->mutex);
  for (auto& setup : state_->displays) {
    if (setup.id == display) setup.asleep = asleep;
  }
}

void Desktop::setDisplayListFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->displayListFails = fails;
}

void Desktop::setCaptureGranted(bool granted) {
  std::lock_guard lock(state_->mutex);
  state_->captureGranted = granted;
}

void Desktop::postWorkspace(const std::string& name, std::optional<pid_t> pid) {
  std::lock_guard lock(state_->mutex);
  state_->postNote(name, pid ? state_->objectOf(*pid) : nullptr);
}

void Desktop::setTrusted(bool trusted) {
  std::lock_guard lock(state_->mutex);
  state_->trusted = trusted;
}

void Desktop::setSecureInput(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->secureInput = on;
}

void Desktop::setUrlHandlers(const std::string& scheme, std::optional<std::vector<std::string>> bundlePaths) {
  std::lock_guard lock(state_->mutex);
  if (bundlePaths) state_->urlHandlers[scheme] = std::move(*bundlePaths);
  else state_->urlHandlers.erase(scheme);
}

void Desktop::addFile(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->files.insert(path);
}

void Desktop::setBundleInfo(const std::string& bundlePath, Value info) {
  std::lock_guard lock(state_->mutex);
  state_->bundleInfo[bundlePath] = std::move(info);
}

void Desktop::setRandomFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->randomFails = fails;
}

void Desktop::addProcess(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  state_->processes.insert(pid);
}

void Desktop::setPointer(std::optional<Point> location) {
  std::lock_guard lock(state_->mutex);
  state_->pointer = location;
}

void Desktop::input(std::uint32_t type, std::optional<Point> location) {
  double now = clock_.uptime();
  std::lock_guard lock(state_->mutex);
  ++state_->counters[type];
  state_->lastEvent[type] = now;
  if (location) state_->pointer = location;
}

void Desktop::setButton(std::uint32_t button, bool down) {
  std::lock_guard lock(state_->mutex);
  if (down) state_->buttons.insert(button);
  else state_->buttons.erase(button);
}

void Desktop::setFlags(std::uint64_t flags) {
  std::lock_guard lock(state_->mutex);
  state_->flags = flags;
}

void Desktop::setEventCreationFails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->eventCreationFails = fails;
}

void Desktop::setCaptureBehaviour(CaptureBehaviour behaviour) {
  std::lock_guard lock(state_->mutex);
  state_->capture = behaviour;
}

void Desktop::setWindowImage(std::uint32_t number, Image image) {
  std::lock_guard lock(state_->mutex);
  state_->windowImages[number] = std::move(image);
}

void Desktop::setRecognition(RecognitionScript script) {
  std::lock_guard lock(state_->mutex);
  state_->recognition = std::move(script);
}

std::vector<LoggedMessage> Desktop::messages() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::size_t Desktop::messageCount(const std::string& call) const {
  std::lock_guard lock(state_->mutex);
  return std::count_if(state_->log.begin(), state_->log.end(),
                       [&](const LoggedMessage& message) { return message.call == call; });
}

std::vector<PostedEvent> Desktop::postedEvents() const {
  std::lock_guard lock(state_->mutex);
  return state_->posted;
}

std::vector<std::string> Desktop::openedURLs() const {
  std::lock_guard lock(state_->mutex);
  return state_->opened;
}

void Desktop::clearLog() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
  state_->posted.clear();
  state_->opened.clear();
}

// ---------------------------------------------------------------- Accessibility

namespace {

// One message: checks trust and the element, waits the latency (outside the lock) and
// answers cannotComplete beyond the messaging timeout, then runs `answer` under the lock.
template <class T, class Answer>
AXResult<T> message(Desktop& desktop, Desktop::State& s, const char* call, const Element& element,
                    const std::vector<std::string>& named, Answer answer) {
  double latency = 0;
  double timeout = 0;
  {
    std::lock_guard lock(s.mutex);
    Node* node = s.live(element);
    AXError early = !s.trusted ? AXError::apiDisabled : !node ? AXError::invalidUIElement : AXError::success;
    if (early != AXError::success) {
      s.logMessage(call, element, named, early);
      return AXResult<T>{early, T{}};
    }
    latency = node->latency;
    for (auto& name : named) {
      auto it = node->attributes.find(name);
      if (it != node->attributes.end()) latency += it->second.latency;
    }
    timeout = s.timeoutFor(node);
  }
  if (latency > 0) s.clock.sleepFor(std::min(latency, timeout));
  std::vector<std::function<void(Desktop&)>> hooks;
  AXResult<T> result;
  {
    std::lock_guard lock(s.mutex);
    Node* node = s.live(element);
    if (latency > timeout) {
      result.error = AXError::cannotComplete;
    } else if (!node) {
      result.error = AXError::invalidUIElement;  // destroyed while the app was busy
    } else {
      result = answer(*node);
      s.collectHooks(element.id, named, hooks);
    }
    s.logMessage(call, element, named, result.error);
  }
  for (auto& hook : hooks) hook(desktop);
  return result;
}

}  // namespace

bool Desktop::isProcessTrusted() {
  std::lock_guard lock(state_->mutex);
  return state_->trusted;
}

Element Desktop::systemWide() { return Element{kSystemWide}; }

Element Desktop::application(pid_t pid) { return Element{appElementId(pid)}; }

AXResult<pid_t> Desktop::pid(const Element& element) {
  std::lock_guard lock(state_->mutex);
  if (element.id == kSystemWide) return {AXError::illegalArgument, 0};
  Node* node = state_->live(element);
  if (!node) return {AXError::invalidUIElement, 0};
  return {AXError::success, node->pid};
}

AXError Desktop::setMessagingTimeout(const Element& element, float seconds) {
  std::lock_guard lock(state_->mutex);
  AXError result = AXError::success;
  if (!(seconds >= 0)) {
    result = AXError::illegalArgument;
  } else if (element.id == kSystemWide) {
    state_->globalTimeout = seconds;
  } else if (Node* node = state_->live(element)) {
    node->timeout = seconds;
  } else {
    result = AXError::invalidUIElement;
  }
  state_->logMessage("setMessagingTimeout", element, {}, result);
  return result;
}

AXResult<Value> Desktop::copyAttributeValue(const Element& element, const std::string& attribute) {
  return message<Value>(*this, *state_, "copyAttributeValue", element, {attribute}, [&](Node& node) {
    auto [error, value] = state_->read(element.id, node, attribute);
    return AXResult<Value>{error, std::move(value)};
  });
}

AXResult<Value> Desktop::copyMultipleAttributeValues(const Element& element, const std::vector<std::string>& attributes,
                                                     bool stopOnError) {
  return message<Value>(*this, *state_, "copyMultipleAttributeValues", element, attributes, [&](Node& node) {
    Array values;
    for (auto& name : attributes) {
      auto [error, value] = state_->read(element.id, node, name);
      if (error == AXError::success) {
        values.push_back(std::move(value));
      } else if (stopOnError) {
        return AXResult<Value>{error, Value()};
      } else {
        values.push_back(Value(ErrorValue{error}));
      }
    }
    if (node.batchLengthDelta < 0) {
      values.resize(values.size() - std::min(values.size(), std::size_t(-node.batchLengthDelta)));
    } else {
      values.resize(values.size() + std::size_t(node.batchLengthDelta));
    }
    return AXResult<Value>{AXError::success, Value(std::move(values))};
  });
}

AXResult<std::int64_t> Desktop::attributeValueCount(const Element& element, const std::string& attribute) {
  return message<std::int64_t>(*this, *state_, "attributeValueCount", element, {attribute}, [&](Node& node) {
    auto [error, value] = state_->read(element.id, node, attribute);
    if (error != AXError::success) return AXResult<std::int64_t>{error, 0};
    auto array = value.asArray();
    if (!array) return AXResult<std::int64_t>{AXError::illegalArgument, 0};
    return AXResult<std::int64_t>{AXError::success, std::int64_t(array->size())};
  });
}

AXResult<Value> Desktop::copyAttributeValues(const Element& element, const std::string& attribute, std::int64_t index,
                                             std::int64_t maxValues) {
  return message<Value>(*this, *state_, "copyAttributeValues", element, {attribute}, [&](Node& node) {
    auto [error, value] = state_->read(element.id, node, attribute);
    if (error != AXError::success) return AXResult<Value>{error, Value()};
    auto array = value.asArray();
    if (!array || index < 0 || maxValues < 0 || index > std::int64_t(array->size())) {
      return AXResult<Value>{AXError::illegalArgument, Value()};
    }
    auto from = array->begin() + index;
    auto to = from + std::min<std::int64_t>(maxValues, std::int64_t(array->size()) - index);
    return AXResult<Value>{AXError::success, Value(Array(from, to))};
  });
}

AXResult<Value> Desktop::copyAttributeNames(const Element& element) {
  return message<Value>(*this, *state_, "copyAttributeNames", element, {}, [&](Node& node) {
    Array names;
    for (auto& name : state_->names(element.id, node)) names.push_back(Value(name));
    return AXResult<Value>{AXError::success, Value(std::move(names))};
  });
}

AXResult<Value> Desktop::copyActionNames(const Element& element) {
  return message<Value>(*this, *state_, "copyActionNames", element, {}, [&](Node& node) {
    if (node.actionsError) return AXResult<Value>{*node.actionsError, Value()};
    Array names;
    for (auto& name : node.actions) names.push_back(Value(name));
    return AXResult<Value>{AXError::success, Value(std::move(names))};
  });
}

AXError Desktop::performAction(const Element& element, const std::string& action) {
  std::function<AXError(Desktop&)> hook;
  auto result = message<bool>(*this, *state_, "performAction", element, {action}, [&](Node& node) {
    auto it = state_->actionHooks.find({element.id, action});
    if (it != state_->actionHooks.end()) {
      hook = it->second;
      return AXResult<bool>{AXError::success, true};
    }
    bool known = std::find(node.actions.begin(), node.actions.end(), action) != node.actions.end();
    return AXResult<bool>{known ? AXError::success : AXError::actionUnsupported, known};
  });
  if (result.ok() && hook) return hook(*this);
  return result.error;
}

AXResult<bool> Desktop::isAttributeSettable(const Element& element, const std::string& attribute) {
  return message<bool>(*this, *state_, "isAttributeSettable", element, {attribute}, [&](Node& node) {
    auto it = node.attributes.find(attribute);
    if (it != node.attributes.end()) return AXResult<bool>{AXError::success, it->second.settable};
    if (node.application && attribute == "AXFrontmost") return AXResult<bool>{AXError::success, true};
    auto [error, value] = state_->read(element.id, node, attribute);
    if (error == AXError::success || error == AXError::noValue) return AXResult<bool>{AXError::success, false};
    return AXResult<bool>{error, false};
  });
}

AXError Desktop::setAttributeValue(const Element& element, const std::string& attribute, const Value& value) {
  std::function<AXError(Desktop&, const Value&)> hook;
  auto result = message<bool>(*this, *state_, "setAttributeValue", element, {attribute}, [&](Node& node) {
    auto hookFound = state_->setHooks.find({element.id, attribute});
    if (hookFound != state_->setHooks.end()) {
      hook = hookFound->second;
      return AXResult<bool>{AXError::success, true};
    }
    if (node.application && attribute == "AXFrontmost") {
      if (value.asBool() && *value.asBool()) state_->setFront(node.pid);
      return AXResult<bool>{AXError::success, true};
    }
    auto it = node.attributes.find(attribute);
    if (it == node.attributes.end() || !it->second.settable) return AXResult<bool>{AXError::attributeUnsupported, false};
    if (it->second.error != AXError::success) return AXResult<bool>{it->second.error, false};
    it->second.value = value;
    return AXResult<bool>{AXError::success, true};
  });
  if (result.ok() && hook) return hook(*this, value);
  return result.error;
}

AXResult<Element> Desktop::elementAtPosition(const Element& element, float x, float y) {
  Point point{x, y};
  std::optional<pid_t> owner;
  if (element.id == kSystemWide) {
    std::lock_guard lock(state_->mutex);
    for (auto& window : state_->windows) {
      if (window.onScreen && window.layer.value_or(0) < 20 && contains(window.bounds, point)) {
        owner = window.pid;
        break;
      }
    }
  }
  Element root = owner ? Element{appElementId(*owner)} : element;
  return message<Element>(*this, *state_, "elementAtPosition", root, {}, [&](Node&) {
    // The deepest element whose frame holds the point; later siblings lie on top.
    std::optional<std::uint64_t> found;
    std::function<void(std::uint64_t)> visit = [&](std::uint64_t id) {
      Node* node = state_->find(id);
      if (!node || node->destroyed) return;
      auto position = node->attributes.find("AXPosition");
      auto size = node->attributes.find("AXSize");
      bool framed = position != node->attributes.end() && size != node->attributes.end() &&
                    position->second.value.asPoint() && size->second.value.asSize();
      if (framed && !contains(RectF{*position->second.value.asPoint(), *size->second.value.asSize()}, point)) return;
      if (framed) found = id;
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
        std::optional<std::uint64_t> before = found;
        visit(*it);
        if (found != before) return;
      }
    };
    visit(root.id);
    if (!found) return AXResult<Element>{AXError::noValue, Element{}};
    return AXResult<Element>{AXError::success, Element{*found}};
  });
}

AXResult<std::shared_ptr<AXObserver>> Desktop::createObserver(pid_t pid, ObserverCallback callback) {
  std::lock_guard lock(state_->mutex);
  if (pid <= 0 || !callback) return {AXError::illegalArgument, nullptr};
  if (!state_->trusted) return {AXError::apiDisabled, nullptr};
  std::uint64_t id = state_->nextObserver++;
  state_->observers[id] = ObserverRecord{pid, std::move(callback), nullptr, 0, {}};
  return {AXError::success, std::make_shared<SimObserver>(state_, id, pid)};
}

// ---------------------------------------------------------------- WindowServer

std::optional<Value> Desktop::copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
  std::lock_guard lock(state_->mutex);
  if (state_->windowListFails) return std::nullopt;
  if (state_->windowListOverride) return state_->windowListOverride;
  namespace wl = window_list;
  auto& windows = state_->windows;
  auto relative = std::find_if(windows.begin(), windows.end(),
                               [&](const WindowSpec& window) { return window.number == relativeToWindow; });
  bool above = options & wl::onScreenAboveWindow, below = options & wl::onScreenBelowWindow;
  bool including = options & wl::includingWindow;
  Array list;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    const WindowSpec& window = *it;
    bool isRelative = it == relative;
    if ((above || below) && relative != windows.end()) {
      bool placed = (above && it < relative) || (below && it > relative) || (including && isRelative);
      if (!placed || (!window.onScreen && !isRelative)) continue;
    } else if (including && !above && !below) {
      if (!isRelative) continue;
    } else if ((options & wl::onScreenOnly) && !window.onScreen) {
      continue;
    }
    if ((options & wl::excludeDesktopElements) && window.desktopElement) continue;
    Dictionary entry;
    entry[window_key::number] = Value(std::int64_t(window.number));
    entry[window_key::ownerPid] = Value(std::int64_t(window.pid));
    if (window.layer) entry[window_key::layer] = Value(*window.layer);
    entry[window_key::bounds] = Value(Dictionary{{window_key::boundsX, window.bounds.origin.x},
                                                 {window_key::boundsY, window.bounds.origin.y},
                                                 {window_key::boundsWidth, window.bounds.size.width},
                                                 {window_key::boundsHeight, window.bounds.size.height}});
    if (window.onScreen) entry[window_key::isOnscreen] = Value(true);
    entry[window_key::sharingState] = Value(window.sharing);
    entry[window_key::alpha] = Value(window.alpha);
    if (window.name) entry[window_key::name] = Value(*window.name);
    for (auto& app : state_->apps) {
      if (app.setup.pid == window.pid && !app.terminated && app.setup.name) entry[window_key::ownerName] = Value(*app.setup.name);
    }
    list.push_back(Value(std::move(entry)));
  }
  return Value(std::move(list));
}

std::optional<Value> Desktop::copyCurrentSessionDictionary() {
  std::lock_guard lock(state_->mutex);
  return state_->session;
}

DisplayList Desktop::onlineDisplayList(std::uint32_t maxDisplays) {
  std::lock_guard lock(state_->mutex);
  DisplayList list;
  if (state_->displayListFails) {
    list.error = CGError::failure;
    return list;
  }
  list.count = static_cast<std::uint32_t>(state_->displays.size());
  for (std::size_t i = 0; i < state_->displays.size() && i < maxDisplays; ++i) list.displays.push_back(state_->displays[i].id);
  return list;
}

bool Desktop::displayIsAsleep(DisplayId display) {
  std::lock_guard lock(state_->mutex);
  for (auto& setup : state_->displays) {
    if (setup.id == display) return setup.asleep;
  }
  return false;
}

DisplayId Desktop::mainDisplay() {
  std::lock_guard lock(state_->mutex);
  return state_->displays.empty() ? 0 : state_->displays.front().id;
}

RectF Desktop::displayBounds(DisplayId display) {
  std::lock_guard lock(state_->mutex);
  for (auto& setup : state_->displays) {
    if (setup.id == display) return setup.bounds;
  }
  return RectF{};
}

bool Desktop::preflightScreenCaptureAccess() {
  std::lock_guard lock(state_->mutex);
  return state_->captureGranted;
}

std::int64_t Desktop::windowNumberAtPoint(Point appKitPoint, std::int64_t below) {
  std::lock_guard lock(state_->mutex);
  RectF main = state_->displays.empty() ? RectF{} : state_->displays.front().bounds;
  Point point{appKitPoint.x, main.origin.y + main.size.height - appKitPoint.y};
  bool searching = below == 0;
  for (auto& window : state_->windows) {
    if (!searching) {
      searching = window.number == below;
      continue;
    }
    if (window.onScreen && !window.desktopElement && contains(window.bounds, point)) return window.number;
  }
  return 0;
}

// ---------------------------------------------------------------- Workspace

std::vector<AppRef> Desktop::runningApplications() {
  std::lock_guard lock(state_->mutex);
  std::vector<AppRef> out;
  for (auto& app : state_->apps) {
    if (!app.terminated) out.push_back(app.object);
  }
  return out;
}

AppRef Desktop::runningApplication(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  return state_->objectOf(pid);
}

std::vector<AppRef> Desktop::runningApplications(const std::string& bundleIdentifier) {
  std::lock_guard lock(state_->mutex);
  std::vector<AppRef> out;
  for (auto& app : state_->apps) {
    if (!app.terminated && app.setup.bundleId == bundleIdentifier) out.push_back(app.object);
  }
  return out;
}

AppRef Desktop::frontmostApplication() {
  std::lock_guard lock(state_->mutex);
  return state_->frontmost ? state_->objectOf(*state_->frontmost) : nullptr;
}

ObservationToken Desktop::addObserver(const std::string& name, RunLoop& queue,
                                      std::function<void(const WorkspaceNotification&)> handler) {
  SourceId source = queue.addSource();
  std::lock_guard lock(state_->mutex);
  ObservationToken token = state_->nextToken++;
  state_->workspaceObservers[token] = WorkspaceObservation{name, Delivery{&queue, source}, std::move(handler)};
  return token;
}

void Desktop::removeObserver(ObservationToken token) {
  Delivery delivery;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->workspaceObservers.find(token);
    if (it == state_->workspaceObservers.end()) return;
    delivery = it->second.delivery;
    state_->workspaceObservers.erase(it);
  }
  delivery.loop->removeSource(delivery.source);
}

std::optional<std::vector<std::string>> Desktop::applicationsToOpen(const std::string& url) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->urlHandlers.find(scheme(url));
  if (it == state_->urlHandlers.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

bool Desktop::openURL(const std::string& url) {
  std::lock_guard lock(state_->mutex);
  state_->opened.push_back(url);
  return true;
}

bool Desktop::setActivationPolicy(ActivationPolicy policy) {
  std::lock_guard lock(state_->mutex);
  state_->ownPolicy = policy;
  return true;
}

std::optional<ActivationPolicy> Desktop::ownActivationPolicy() const {
  std::lock_guard lock(state_->mutex);
  return state_->ownPolicy;
}

// ---------------------------------------------------------------- Processes

pid_t Desktop::selfPid() {
  std::lock_guard lock(state_->mutex);
  return state_->selfPid;
}

pid_t Desktop::parentPid() {
  std::lock_guard lock(state_->mutex);
  return state_->parentPid;
}

int Desktop::signalZero(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  if (pid <= 0) return EINVAL;
  bool exists = pid == state_->selfPid || pid == state_->parentPid || state_->running(pid) || state_->processes.count(pid);
  return exists ? 0 : ESRCH;
}

std::shared_ptr<ExitWatch> Desktop::watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) {
  if (pid <= 0 || !handler) return nullptr;
  Delivery delivery{&queue, queue.addSource()};
  std::lock_guard lock(state_->mutex);
  std::uint64_t id = state_->nextToken++;
  bool exists = pid == state_->selfPid || pid == state_->parentPid || state_->running(pid) || state_->processes.count(pid);
  if (exists) state_->exitWatches[id] = ExitRecord{pid, delivery, handler};
  else state_->deliver(delivery, handler);
  return std::make_shared<SimExitWatch>(state_, id, delivery);
}

std::optional<std::string> Desktop::executablePath() {
  std::lock_guard lock(state_->mutex);
  return state_->ownExecutable;
}

// ---------------------------------------------------------------- Events

std::optional<Point> Desktop::pointerLocation() {
  std::lock_guard lock(state_->mutex);
  if (state_->eventCreationFails) return std::nullopt;
  return state_->pointer;
}

std::uint32_t Desktop::counterForEventType(std::int32_t, std::uint32_t type) {
  std::lock_guard lock(state_->mutex);
  if (type != event_type::anyInput) {
    auto it = state_->counters.find(type);
    return it == state_->counters.end() ? 0 : it->second;
  }
  std::uint32_t total = 0;
  for (auto& [unused, count] : state_->counters) total += count;
  return total;
}

double Desktop::secondsSinceLastEventType(std::int32_t, std::uint32_t type) {
  double now = clock_.uptime();
  std::lock_guard lock(state_->mutex);
  std::optional<double> last;
  for (auto& [kind, at] : state_->lastEvent) {
    if (type == event_type::anyInput || kind == type) last = std::max(last.value_or(at), at);
  }
  // With no such event since boot, the platform answers the time since boot.
  return last ? now - *last : now;
}

bool Desktop::buttonState(std::int32_t, std::uint32_t button) {
  std::lock_guard lock(state_->mutex);
  return state_->buttons.count(button) > 0;
}

std::uint64_t Desktop::flagsState(std::int32_t) {
  std::lock_guard lock(state_->mutex);
  return state_->flags;
}

std::uint64_t Desktop::pressedMouseButtons() {
  std::lock_guard lock(state_->mutex);
  std::uint64_t mask = 0;
  for (auto button : state_->buttons) {
    if (button < 64) mask |= std::uint64_t(1) << button;
  }
  return mask;
}

bool Desktop::isSecureEventInputEnabled() {
  std::lock_guard lock(state_->mutex);
  return state_->secureInput;
}

std::shared_ptr<EventSource> Desktop::createSource(std::int32_t state) {
  return std::make_shared<SimEventSource>(state_, state);
}

void Desktop::post(EventTap tap, const MouseEvent& event) {
  std::function<void(Desktop&, const PostedEvent&)> hook;
  PostedEvent posted{tap, event};
  {
    std::lock_guard lock(state_->mutex);
    state_->posted.push_back(posted);
    state_->pointer = event.location;  // every mouse event moves the pointer to its location
    hook = state_->postHook;
  }
  if (hook) hook(*this, posted);
}

void Desktop::onPost(std::function<void(Desktop&, const PostedEvent&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->postHook = std::move(hook);
}

// ---------------------------------------------------------------- Capture

int Desktop::osMajorVersion() {
  std::lock_guard lock(state_->mutex);
  return state_->osMajor;
}

namespace {

// Runs `work` now, or on a worker after `delay` seconds of the desktop's clock.
void later(Desktop::State& s, double delay, std::function<void()> work) {
  if (!(delay > 0)) {
    work();
    return;
  }
  std::lock_guard lock(s.mutex);
  Clock* clock = &s.clock;
  s.workers.emplace_back([clock, delay, work = std::move(work)] {
    clock->sleepFor(delay);
    work();
  });
}

}  // namespace

void Desktop::shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                               std::function<void(std::optional<std::vector<ShareableWindow>>)> done) {
  CaptureBehaviour behaviour;
  std::vector<ShareableWindow> windows;
  {
    std::lock_guard lock(state_->mutex);
    behaviour = state_->capture;
    for (auto& window : state_->windows) {
      if (excludeDesktopWindows && window.desktopElement) continue;
      if (onScreenWindowsOnly && !window.onScreen) continue;
      windows.push_back(ShareableWindow{window.number, window.pid, window.bounds, window.onScreen});
    }
  }
  if (behaviour.neverCompletes) {
    std::lock_guard lock(state_->mutex);
    state_->neverCalled.push_back([done] {});
    return;
  }
  std::optional<std::vector<ShareableWindow>> answer;
  if (!behaviour.shareableFails) answer = std::move(windows);
  later(*state_, behaviour.delay, [done, answer] { done(answer); });
}

double Desktop::pointPixelScale(const ShareableWindow& window) {
  std::lock_guard lock(state_->mutex);
  Point center{window.frame.origin.x + window.frame.size.width / 2, window.frame.origin.y + window.frame.size.height / 2};
  for (auto& display : state_->displays) {
    if (contains(display.bounds, center)) return display.scale;
  }
  return state_->displays.empty() ? 2.0 : state_->displays.front().scale;
}

void Desktop::captureImage(const ShareableWindow& window, const CaptureConfiguration& configuration,
                           std::function<void(std::optional<Image>)> done) {
  CaptureBehaviour behaviour;
  std::optional<Image> image;
  {
    std::lock_guard lock(state_->mutex);
    behaviour = state_->capture;
    auto custom = state_->windowImages.find(window.windowID);
    if (custom != state_->windowImages.end()) {
      image = custom->second;
    } else if (configuration.width > 0 && configuration.height > 0 && configuration.width <= 16384 &&
               configuration.height <= 16384) {
      image = state_->render(window, configuration.width, configuration.height);
    }
    if (behaviour.captureFails) image.reset();
  }
  if (behaviour.neverCompletes) {
    std::lock_guard lock(state_->mutex);
    state_->neverCalled.push_back([done] {});
    return;
  }
  later(*state_, behaviour.delay, [done, image] { done(image); });
}

// ---------------------------------------------------------------- Recognizer

std::shared_ptr<RecognitionTask> Desktop::recognize(
    const Image&, std::function<void(std::optional<std::vector<RecognizedText>>)> done) {
  RecognitionScript script;
  {
    std::lock_guard lock(state_->mutex);
    script = state_->recognition;
  }
  auto task = std::make_shared<TaskState>();
  task->done = std::move(done);
  auto handle = std::make_shared<SimRecognitionTask>(task);
  if (script.neverCompletes) return handle;
  later(*state_, script.delay, [task, results = script.results] { complete(task, results); });
  return handle;
}

// ---------------------------------------------------------------- Files

bool Desktop::fileExists(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  if (state_->files.count(path) || state_->bundleInfo.count(path)) return true;
  for (auto& app : state_->apps) {
    if (app.setup.bundlePath == path || app.setup.executablePath == path) return true;
  }
  return false;
}

std::optional<Value> Desktop::bundleInfo(const std::string& bundlePath) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->bundleInfo.find(bundlePath);
  if (it == state_->bundleInfo.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Desktop::resolvingSymlinks(const std::string& path) { return path; }

// ---------------------------------------------------------------- Random

bool Desktop::fill(std::span<std::uint8_t> bytes) {
  std::lock_guard lock(state_->mutex);
  if (state_->randomFails) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t word = nextRandom(state_->random);
    for (std::size_t k = 0; k < 8 && i + k < bytes.size(); ++k) bytes[i + k] = std::uint8_t(word >> (8 * k));
  }
  return true;
}

}  // namespace platform::sim
