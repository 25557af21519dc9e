// The reading service: the read of one window into controls, text lines and gaps,
// within the request's limits and its budget, optionally with a picture of the window
// and the digests of its drawn regions for the checks before later inputs.
#include <algorithm>
#include <cmath>

#include "codec/base64.h"
#include "native/platform/unicode.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/read/climb.h"
#include "native/window-adapter/read/geometry.h"
#include "native/window-adapter/read/picture.h"
#include "native/window-adapter/read/recording_tree.h"
#include "native/window-adapter/read/title_bar.h"
#include "native/window-adapter/read/tree_reader.h"
#include "native/window-adapter/read/window_number.h"
#include "native/window-adapter/read/window_queries.h"
#include "native/window-adapter/read/words.h"

namespace adapter {

using platform::RectF;

namespace {

constexpr double kAfterTreeMessages = 0.25;  // kept for the second look and the picture
constexpr double kPictureMost = 1.0;
constexpr double kPictureMargin = 0.3;
constexpr const char* kElectronFramework = "/Contents/Frameworks/Electron Framework.framework";

Failure refused(Reason reason) { return Failure{AdapterError::refusedFor(reason)}; }
Failure unknownSubject() { return Failure{AdapterError::of(AdapterError::Kind::unknownSubject)}; }
Failure unavailableFailure() { return Failure{AdapterError::of(AdapterError::Kind::unavailable)}; }

// Sets the accessibility deadline back to what it was however the read ends.
struct DeadlineRestore {
  double deadline = AX::deadline();
  ~DeadlineRestore() { AX::setDeadline(deadline); }
};

Reach reachOf(const ReadRequest& request) {
  if (request.find) return Reach::find(searchWords(*request.find));
  if (request.depth) return Reach::depth(*request.depth);
  return Reach::whole();
}

void addOnce(ReadResult& result, const Gap& gap) {
  if (std::find(result.gaps.begin(), result.gaps.end(), gap) == result.gaps.end()) result.gaps.push_back(gap);
}

bool hasDrawnGap(const ReadResult& result) {
  return std::any_of(result.gaps.begin(), result.gaps.end(),
                     [](const Gap& gap) { return gap.reason == GapReason::drawn; });
}

// The clip of a web area: its frame narrowed by the climb's clip.
std::optional<RectF> webAreaClip(const Element& webArea, const Climb& climbed) {
  auto frame = frameOf(webArea);
  if (!frame) return std::nullopt;
  return climbed.clip ? geometry::intersection(*frame, *climbed.clip) : *frame;
}

Facts webAreaFacts() {
  Facts facts;
  facts.role = "AXWebArea";
  return facts;
}

}  // namespace

ReadingState ReadingState::over(platform::Platform platform) {
  ReadingState state;
  platform::Capture* capture = &platform.capture;
  platform::Clock* clock = &platform.clock;
  platform::WindowServer* server = &platform.windowServer;
  state.shoot = [capture, clock](std::uint32_t number, pid_t pid, platform::Size size, double within) {
    return windowImage(*capture, *clock, number, pid, size, within);
  };
  state.imagesAvailable = [capture, server] {
    return windowImagesAvailable(*capture, [server] { return server->preflightScreenCaptureAccess(); });
  };
  return state;
}

void Adapter::read(std::uint64_t id, const ReadRequest& request) {
  if (!ready(id)) return;
  flush_();
  auto answer = readWindow(request);
  if (auto* reading = std::get_if<Reading>(&answer)) send_(Message::reading(id, std::move(*reading)));
  else send_(Message::error(id, std::get<Failure>(answer).wire));
}

std::variant<Reading, Failure> Adapter::readWindow(const ReadRequest& request) {
  DeadlineRestore restore;
  const double whole = restore.deadline;
  const double afterPicture = AX::lastMessage(whole);
  AX::setDeadline(AX::lastMessage(afterPicture) - kAfterTreeMessages);
  auto now = [this] { return platform_.clock.uptime(); };

  auto found = subject(request.subject, request.lifetime);
  if (auto* failure = std::get_if<Failure>(&found)) return *failure;
  std::shared_ptr<WindowEntry> window = std::get<std::shared_ptr<WindowEntry>>(found);
  std::shared_ptr<AppEntry> app = this->app(*window);
  if (!app) {
    close(*window, false);
    return unknownSubject();
  }
  if (request.app != app->identity.id) return refused(Reason::excluded);
  if (access(*app).kind == AppAccess::Kind::never) {
    forget(*window);
    return refused(Reason::excluded);
  }

  auto first = look(*window, *app);
  if (first.isGone()) {
    close(*window, false);
    return unknownSubject();
  }
  if (first.isTimedOut()) return refused(Reason::subjectUnavailable);
  if (first.value().withheld) return refused(Reason::excluded);
  const Head head = first.value().head;
  if (request.visibleOnly && subjectState(platform_.workspace, app->pid, head.minimized) != SubjectState::live)
    return refused(Reason::subjectUnavailable);

  // Electron apps build their accessibility tree only when asked to.
  if (!app->manualAccessibility && app->running) {
    if (auto bundle = app->running->bundleURL()) {
      if (platform_.files.fileExists(*bundle + kElectronFramework) && AX::settable(app->element, "AXManualAccessibility") &&
          AX::available()) {
        app->manualAccessibility =
            platform_.accessibility.setAttributeValue(app->element.ref, "AXManualAccessibility", true) ==
            platform::AXError::success;
      }
    }
  }

  watchWindow(*window, *app);
  switch (refresh(*window, *app, head.title)) {
    case Refresh::unavailable: return unavailableFailure();
    case Refresh::excluded: return refused(Reason::excluded);
    case Refresh::same:
    case Refresh::newDocument: break;
  }

  const Reach reach = reachOf(request);
  const ReadLimits limits = ReadLimits::from(request.budget, request.detail, AX::deadline(), reach);
  const platform::Point origin = head.frame ? head.frame->origin : platform::Point{};
  LiveTree live;
  TreeReader reader(live, window->registry, limits, origin, window->revision + 1, now);
  const std::optional<Element> webArea = window->webArea;
  ReadResult main;

  if (!request.within && request.visibleOnly && !request.frame && request.detail == Detail::full &&
      reach.kind == Reach::Kind::whole) {
    // The whole visible page: recorded first, then read without a message.
    Element root = webArea ? *webArea : window->element;
    Anchor anchor;
    std::optional<RectF> clip = head.frame;
    if (webArea) {
      Climb climbed = climb(*webArea, webAreaFacts(), window->element, head.frame, std::nullopt, false);
      if (auto reason = reasonOf(climbed.resolution)) return refused(*reason);
      anchor = climbed.anchor;
      if (!anchor.empty()) anchor.pop_back();
      clip = webAreaClip(*webArea, climbed);
    }
    RecordingTree recording(live, root, limits, now);
    TreeReader recorded(recording, window->registry, limits, origin, window->revision + 1, now);
    recorded.setDeadline(afterPicture);
    main = recorded.read(root, RootKind::window(webArea ? std::nullopt : head.title), anchor, clip, false,
                         std::nullopt);
    if (recording.partial()) {
      main.truncated = true;
      addOnce(main, Gap{std::nullopt, std::nullopt, GapReason::limit});
    }
    if (main.rootGone) {
      if (webArea) return refused(Reason::documentChanged);
      close(*window, false);
      return unknownSubject();
    }
  } else if (!request.within) {
    if (webArea) {
      Climb climbed = climb(*webArea, webAreaFacts(), window->element, head.frame, std::nullopt, false);
      if (auto reason = reasonOf(climbed.resolution)) return refused(*reason);
      live.tree.labelRoot = *webArea;
      main = reader.readPage(*webArea, climbed.anchor, webAreaClip(*webArea, climbed));
      if (main.rootGone) return refused(Reason::documentChanged);
    } else {
      live.tree.labelRoot = window->element;
      MenuBar bar = menuBar(window->element, app->element, window->registry, window->revision);
      std::optional<ReadResult> menus;
      if (reach.kind == Reach::Kind::find && bar.element) {
        live.tree.labelRoot = *bar.element;
        menus = reader.read(*bar.element, RootKind::menuBar(), {}, std::nullopt, true, std::nullopt);
        live.tree.labelRoot = window->element;
      }
      std::vector<Control> leading;
      if (menus) leading = menus->controls;
      else if (bar.control) leading.push_back(*bar.control);
      main = reader.read(window->element, RootKind::window(head.title), {}, head.frame, false, std::nullopt, leading);
      if (menus) {
        main.text.insert(main.text.end(), menus->text.begin(), menus->text.end());
        main.gaps.insert(main.gaps.end(), menus->gaps.begin(), menus->gaps.end());
        main.truncated = main.truncated || menus->truncated;
        main.moved = main.moved || menus->moved;
      }
      if (bar.gap) {
        main.truncated = true;
        addOnce(main, Gap{std::nullopt, std::nullopt, *bar.gap});
      }
      if (main.rootGone) {
        close(*window, false);
        return unknownSubject();
      }
    }
  } else {
    // Within one control.
    if (request.history != window->history()) return refused(Reason::documentChanged);
    auto entry = window->registry.entry(*request.within);
    if (!entry) return refused(Reason::detachedControl);
    if (entry->isProtected) return refused(Reason::excluded);
    Climb climbed = resolve(*entry, window->element, app->element, head.frame);
    if (auto reason = reasonOf(climbed.resolution)) return refused(*reason);
    if (climbed.anchor != entry->anchor) return refused(Reason::regionChanged);
    if (webArea && std::find(climbed.path.begin(), climbed.path.end(), *webArea) == climbed.path.end())
      return refused(Reason::detachedControl);
    live.tree.labelRoot = entry->node;
    bool menuBarItself = entry->inMenu && entry->anchor.size() == 1 && entry->anchor[0].node == entry->node;
    RootKind kind = menuBarItself ? RootKind::menuBar() : RootKind::control();
    Anchor anchor = menuBarItself ? Anchor{} : entry->anchor;
    std::vector<Element> above(climbed.path.begin() + (climbed.path.empty() ? 0 : 1), climbed.path.end());
    auto enabled = effectiveEnabled<Element>(above, [](const Element& element) { return AX::flag(element, "AXEnabled"); });
    main = reader.read(entry->node, kind, anchor, climbed.clip, entry->inMenu, enabled);
    if (main.rootGone) return refused(Reason::detachedControl);
  }

  if (main.moved) ++window->revision;
  if (main.rootUnavailable) return refused(Reason::subjectUnavailable);

  // The masks of password fields, for a picture of a read that did not see everything.
  std::optional<ReadResult> masks;
  if (request.frame && !request.within && (main.truncated || reach.kind != Reach::Kind::whole)) {
    LiveTree maskTree;
    maskTree.tree.forMasking = true;
    Registry<Element> maskRegistry(1);
    TreeReader maskReader(maskTree, maskRegistry, ReadLimits::protectedFields(AX::deadline()), origin, 0, now);
    masks = maskReader.read(webArea ? *webArea : window->element, RootKind::window(std::nullopt), {}, head.frame,
                            false, std::nullopt);
  }

  AX::setDeadline(afterPicture);
  if (!AX::available()) return unavailableFailure();
  auto second = look(*window, *app);
  if (!second.isOk()) return unavailableFailure();
  if (second.value().withheld) return refused(Reason::excluded);
  const Look after = second.value();
  if (request.visibleOnly && subjectState(platform_.workspace, app->pid, after.head.minimized) != SubjectState::live)
    return refused(Reason::subjectUnavailable);
  switch (refresh(*window, *app, after.head.title)) {
    case Refresh::newDocument: return refused(Reason::documentChanged);
    case Refresh::excluded: return refused(Reason::excluded);
    case Refresh::unavailable: return unavailableFailure();
    case Refresh::same: break;
  }

  std::optional<std::string> title = after.head.title;
  if (title && static_cast<std::int64_t>(platform::unicode::scalarCount(*title)) > limits.chars) {
    title.reset();
    main.truncated = true;
    bool limited = std::any_of(main.gaps.begin(), main.gaps.end(),
                               [](const Gap& gap) { return gap.reason == GapReason::limit; });
    if (!limited) main.gaps.push_back(Gap{std::nullopt, std::nullopt, GapReason::limit});
  }
  window->readingChars = limits.chars;

  bool images = reading_.imagesAvailable();
  std::optional<Frame> picture;
  if (request.frame && !request.within && images && !after.withheld &&
      (*request.frame == Framing::always || hasDrawnGap(main)) && head.frame && after.head.frame &&
      geometry::equal(*head.frame, *after.head.frame)) {
    picture = takePicture(*window, *app, *head.frame, main, after);
  }
  if (!picture) masks.reset();

  Reading reading;
  if (app->identity.browser) reading.address = window->document;
  reading.allows = windowAllows(app->identity, images);
  reading.app = App{app->identity.id, app->identity.name};
  reading.controls = std::move(main.controls);
  reading.covered = Covered{main.depth, request.within, main.truncated};
  reading.frame = std::move(picture);
  reading.gaps = std::move(main.gaps);
  reading.history = window->history();
  reading.inFront = inFront(platform_.workspace, app->pid, head.main);
  if (masks) {
    reading.masked = masks->masks;
    reading.masksComplete = masks->masksComplete();
  }
  reading.memberInput = window->memberInput;
  reading.revision = window->revision;
  reading.state = subjectState(platform_.workspace, app->pid, head.minimized);
  reading.text = std::move(main.text);
  reading.title = std::move(title);
  return reading;
}

std::optional<Frame> Adapter::takePicture(WindowEntry& window, AppEntry& app, const RectF& frame,
                                          const ReadResult& main, const Look& after) {
  auto listed = [&] {
    return imageWindowNumber(frame, app.pid, listedWindows(platform_.windowServer, list_option::noDesktop));
  };
  auto number = listed();
  if (!number) return std::nullopt;
  double within = std::min(kPictureMost, AX::deadline() - kPictureMargin - platform_.clock.uptime());
  auto image = reading_.shoot(*number, app.pid, frame.size, within);
  if (!image) return std::nullopt;

  // The window must not have changed meanwhile.
  if (!AX::available()) return std::nullopt;
  auto confirm = look(window, app);
  if (!confirm.isOk() || confirm.value().withheld || confirm.value().address != after.address) return std::nullopt;
  const Head& now = confirm.value().head;
  if (!now.frame || !geometry::equal(*now.frame, frame) || listed() != number) return std::nullopt;

  std::map<std::string, Rect> masks;
  for (const Control& control : main.controls)
    if (control.isProtected && control.bounds) masks[control.control] = *control.bounds;
  auto crop = Rect::from(frame, frame.origin);
  auto png = pngData(*image);
  if (!crop || !png) return std::nullopt;

  std::vector<const Gap*> targets;
  for (const Gap& gap : main.gaps)
    if (gap.reason == GapReason::drawn && gap.control) targets.push_back(&gap);
  std::optional<TitleBar> scanned;
  if (scansTitleBar(app.identity.browser, static_cast<std::int64_t>(targets.size())))
    scanned = shownTitleBar(window.element, now.title, frame);
  TitleBar bar = keptTitleBar(after.head.title, now.title, scanned);

  std::map<std::string, KeptRegion> regions;
  for (const Gap* target : targets) {
    if (!target->bounds) continue;
    auto pixels = pixelRect(*target->bounds, *crop, image->width, image->height);
    if (!pixels) continue;
    TitleBar kept = bar;
    std::optional<RectF> band;
    if (kept.band) band = pixelRect(*kept.band, *crop, image->width, image->height);
    if (!band) kept = TitleBar{now.title, {}, std::nullopt};
    auto digest = regionDigest(*image, *pixels, band);
    if (!digest) continue;
    regions[*target->control] = KeptRegion{*target->bounds, frame, std::move(*digest), masks, std::move(kept)};
  }
  window.keepRegions(std::move(regions));
  return Frame{*crop, codec::base64::encode(*png)};
}

}  // namespace adapter
