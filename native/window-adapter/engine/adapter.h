// The window adapter's engine: owns every piece of adapter state on the main
// thread and answers every request. It starts closed (nothing is read before
// the first well-formed exclusions request) and closes again, dropping all
// state, on a malformed one.
//
// Each service answers its requests in a file of its own over a state of its
// own: listing (adapter_list.cpp, ListingState), reading (adapter_read.cpp,
// ReadingState), input (adapter_input.cpp, InputState) and recognition
// (adapter_recognize.cpp, RecognitionState). What they share is here: the
// window and app entries, the exclusion rule and the read gate.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "native/platform/platform.h"
#include "native/window-adapter/apps/app_access.h"
#include "native/window-adapter/apps/entries.h"
#include "native/window-adapter/apps/exclusion_rule.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/engine/app_scan.h"
#include "native/window-adapter/engine/background.h"
#include "native/window-adapter/engine/forgotten_keys.h"
#include "native/window-adapter/engine/input_state.h"
#include "native/window-adapter/engine/listing_state.h"
#include "native/window-adapter/engine/notice_state.h"
#include "native/window-adapter/engine/read_gate.h"
#include "native/window-adapter/engine/reading_state.h"
#include "native/window-adapter/engine/recognition_state.h"
#include "native/window-adapter/input/deliver.h"
#include "native/window-adapter/input/hand.h"
#include "native/window-adapter/wire/message.h"
#include "native/window-adapter/wire/reading.h"
#include "native/window-adapter/wire/request.h"

namespace adapter {

// What a read, deliver, take, point or click reports when it fails.
struct Failure {
  AdapterError wire;
};

class Adapter {
 public:
  // True when the message was encoded and handed to the writer.
  using Send = std::function<bool(const Message&)>;

  // `flush` makes every message sent so far leave the process; the engine calls
  // it before work that may block the main thread, so that earlier answers are
  // not held behind it.
  Adapter(platform::Platform platform, platform::RunLoop& main, Send send, std::function<void()> flush = [] {});
  // Waits for background work still running.
  ~Adapter();
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  // One frame body and the uptime at which it was split off the input.
  void handle(std::string_view body, double receivedAt);
  // Starts recognition's warm-up; called once, at start.
  void warmUpRecognition();

  // The app's process ended: its windows close, unforgotten.
  void ended(pid_t pid);
  void close(WindowEntry& window, bool fromScan);
  // The live app entry of a window; nothing when its app is gone or the pid was reused.
  std::shared_ptr<AppEntry> app(const WindowEntry& window);
  // The entry of a window element, made when need be; nothing when no lifetime can be drawn.
  std::shared_ptr<WindowEntry> entry(const Element& element, AppEntry& app);
  // The live entry a request names, or the failure the reading and input services
  // answer: "excluded" for a forgotten key, else unknown-subject.
  std::variant<std::shared_ptr<WindowEntry>, Failure> subject(const std::string& key,
                                                              const std::optional<std::string>& lifetime) const;
  // Forgets a window for good: its key is remembered, its document and control keys dropped.
  void forget(WindowEntry& window) { renewAndClose(window); }
  AppAccess access(const AppEntry& app) const;

  // --- looks and refresh (adapter_look.cpp), for reading and input
  // The privacy look at a known window; keeps its listing row current and
  // forgets a window withheld for good.
  Fetch<Look> look(WindowEntry& window, AppEntry& app);
  enum class Refresh { unavailable, same, newDocument, excluded };
  // Settles the window's document; a new one renews history, keys and regions.
  Refresh refresh(WindowEntry& window, AppEntry& app, const std::optional<std::string>& title);

  // --- change notices and the input watch (adapter_changes.cpp, adapter_watch.cpp)
  // A read watches the window it reads: its changes are announced from now on.
  void watchWindow(WindowEntry& window, AppEntry& app);
  void mark(WindowEntry& window);
  // Attributes fresh user input to watched windows; also run right before an input.
  void tick();
  // Samples the caller's lock on input; sends "Activity" on change while watched.
  void sampleLock();
  void updateInputWatch();

  // The login session's lock answer; until it is given the session counts as locked.
  void watchSession(std::function<bool()> locked);

  // --- test hooks, standing in for what discovery and a take will do
  // An app found by discovery, with its page in the listing table.
  void adoptForTest(std::shared_ptr<AppEntry> app);
  // The app's page in the listing table, made when need be.
  std::shared_ptr<ListingState::Table::Page> pageForTest(pid_t pid);
  void takeForTest();
  bool inTakeForTest() const;
  ReadGate& gateForTest();
  // Background work runs where the test says (by default a pool of threads).
  void useBackgroundForTest(std::shared_ptr<Background> background);
  const ListingState& listingForTest() const { return listing_; }
  struct Census {
    bool ruled = false;
    std::size_t apps = 0;
    std::size_t windows = 0;
    std::size_t elements = 0;
    std::size_t pages = 0;
    bool surveyed = false;
  };
  Census censusForTest() const;

 private:
  // --- the engine (adapter.cpp)
  void route(const Request& request, double receivedAt);
  void exclude(std::uint64_t id, const Exclusions& exclusions);
  void failClosed();
  void unavailable(std::uint64_t id);
  // Answers unavailable, and false, without a rule in force, past the request's
  // deadline or without trust.
  bool ready(std::uint64_t id);
  void stopLooking(AppEntry& app);
  void renewAndClose(WindowEntry& window);
  void removeObserverSources(AppEntry& app);

  // --- listing (adapter_list.cpp)
  void list(std::uint64_t id);
  void watch(std::uint64_t id);
  // The listing observer's notifications mark the app's page for a rescan.
  void listingChanged(const platform::AXObserver* observer, const Element& element, const std::string& name);
  bool trustedNow();
  // Made on a scan's thread; its notifications reach listingChanged on the main thread.
  static std::shared_ptr<platform::AXObserver> observeListing(platform::Platform platform, const AppEntry& app,
                                                              std::weak_ptr<Adapter*> context,
                                                              const ReadGate::Permit& permit);

  // --- discovery and app scans (adapter_discovery.cpp)
  void start();
  void stopDiscovery();
  void discover();
  void surveyed(double start, std::optional<std::unordered_set<pid_t>> owners, std::vector<pid_t> running);
  void startScans();
  void publish(std::shared_ptr<Held<Scanned>> held, pid_t pid, ListingState::Table::Ticket ticket);
  void launched(const platform::WorkspaceNotification& note);
  void terminated(const platform::WorkspaceNotification& note);
  void watchExit(const std::shared_ptr<AppEntry>& app);
  void refreshBrowsers();
  void suspendOnce();
  Background& background();

  // --- change notices and the input watch (adapter_changes.cpp, adapter_watch.cpp)
  void observed(const Element& element, const std::string& name);
  void flushDirty();
  void watchTick();

  // --- reading (adapter_read.cpp)
  void read(std::uint64_t id, const ReadRequest& request);
  std::variant<Reading, Failure> readWindow(const ReadRequest& request);
  // The picture of a window at `frame`, keeping the digests of the read's drawn regions.
  std::optional<Frame> takePicture(WindowEntry& window, AppEntry& app, const platform::RectF& frame,
                                   const ReadResult& main, const Look& after);

  // --- input (adapter_input.cpp)
  void deliver(std::uint64_t id, const Delivery& delivery);
  void take(std::uint64_t id, const TakeRequest& request);
  void putBack(std::uint64_t id, const PutBackRequest& request);
  void point(std::uint64_t id, const PointerRequest& request);
  void click(std::uint64_t id, const PointerRequest& request);
  void hand(std::uint64_t id, const PointerRequest& request, bool clicks);
  // What input needs of the engine, over its state.
  Desk desk();
  bool mayLookAgain(const Pressed<Element>& pressed);
  DeliveryDesk deliveryDesk(Desk& on);
  // What an input opened, quoted for the desktop app; nothing when it cannot be quoted.
  std::optional<Quoted> quotes(const OpenedWindows<Element>& opened, WindowEntry& window, AppEntry& app);

  // --- recognition (adapter_recognize.cpp)
  void recognizeInTime(std::uint64_t id, const std::string& png, double receivedAt);

  platform::Platform platform_;
  platform::RunLoop& main_;
  Send send_;
  std::function<void()> flush_;
  AdapterError malformedRequest_;
  std::optional<ExclusionRule> rule_;
  std::shared_ptr<ReadGate> gate_ = ReadGate::make(platform_.clock);
  ForgottenKeys forgotten_{1024};
  std::map<pid_t, std::shared_ptr<AppEntry>> apps_;
  std::map<std::string, std::shared_ptr<WindowEntry>> windows_;
  std::unordered_map<Element, std::string> byElement_;

  ListingState listing_;
  NoticeState notices_;
  ReadingState reading_;
  InputState input_;
  RecognitionState recognition_;
  // Closures on the run loop and the background hold the engine weakly through this.
  std::shared_ptr<Adapter*> life_ = std::make_shared<Adapter*>(this);
};

}  // namespace adapter
