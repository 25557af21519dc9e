#include "native/window-adapter/input/checks.h"

namespace adapter {

std::optional<Reason> refusal(const Delivery& delivery, const SubjectFacts& subject,
                              const std::function<TargetFacts()>& target) {
  if (delivery.history != subject.history) return Reason::documentChanged;
  if (delivery.lifetime && *delivery.lifetime != subject.lifetime) return Reason::subjectUnavailable;
  if (subject.withheld) return Reason::excluded;
  if (delivery.app != subject.appID) return Reason::excluded;
  if (delivery.memberInput != subject.memberInput) return Reason::memberActive;
  if (delivery.account) return Reason::accountUnknown;
  TargetFacts facts = target();
  if (auto reason = reasonOf(facts.resolution)) return reason;
  if (facts.isProtected) return Reason::excluded;
  // A region that changed outranks a cover over it.
  if (delivery.revision > subject.revision || delivery.revision < facts.reanchoredAt || facts.moved)
    return Reason::regionChanged;
  if (facts.covered) return Reason::covered;
  if (!facts.enabled) return Reason::subjectUnavailable;
  if (!*facts.enabled) return Reason::disabled;
  if (!subject.background && !delivery.foreground) return Reason::needsForeground;
  return std::nullopt;
}

std::optional<Reason> takeRefusal(const TakeRequest& request, const LockFacts& lock, std::uint64_t nowMs) {
  if (lock.locked) return Reason::deviceLocked;
  // An expired take counts as the user having acted.
  if (nowMs < request.expiresAt && request.inputs == lock.inputs && !lock.held) return std::nullopt;
  return Reason::memberActive;
}

std::optional<Reason> inputRefusal(std::optional<std::uint64_t> taken, std::uint64_t inputs, bool held) {
  if (taken && *taken == inputs && !held) return std::nullopt;
  return Reason::memberActive;
}

std::optional<Reason> lockRefusal(const LockFacts& lock) {
  if (lock.locked) return Reason::deviceLocked;
  return inputRefusal(lock.taken, lock.inputs, lock.held);
}

namespace {

platform::RectF standardized(platform::RectF r) {
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

bool inside(const Rect& at, const Rect& region) {
  using W = std::int64_t;
  return W{at.x} >= W{region.x} && W{at.y} >= W{region.y} &&
         W{at.x} + W{at.width} <= W{region.x} + W{region.width} &&
         W{at.y} + W{at.height} <= W{region.y} + W{region.height};
}

bool standing(const KeptRegion& kept, const PlaceProbes& probes) {
  for (const auto& [key, rect] : kept.masks) {
    auto now = probes.maskBounds(key);
    if (!now || !(*now == rect)) return false;
  }
  if (!kept.titleBar.band) return true;
  auto now = probes.titleBar();
  return now && *now == kept.titleBar;
}

}  // namespace

bool sameFrame(const platform::RectF& a, const platform::RectF& b) { return standardized(a) == standardized(b); }

bool sameFrame(const std::optional<platform::RectF>& a, const std::optional<platform::RectF>& b) {
  return a && b && sameFrame(*a, *b);
}

std::optional<Reason> placeRefusal(const Place& place, const KeptRegion* kept, const std::optional<Rect>& region,
                                   const std::optional<platform::RectF>& windowFrame, const PlaceProbes& probes) {
  constexpr Reason changed = Reason::regionChanged;
  if (!kept || !region || !windowFrame) return changed;
  if (place.at.width == 0 || place.at.height == 0 || !inside(place.at, place.region)) return changed;
  if (!(*region == place.region) || !(kept->rect == place.region)) return changed;
  if (!sameFrame(kept->windowFrame, *windowFrame)) return changed;
  if (const auto& band = kept->titleBar.band;
      band && !(std::int64_t{band->y} + std::int64_t{band->height} < std::int64_t{place.at.y}))
    return changed;
  if (!standing(*kept, probes)) return changed;
  auto digest = probes.digest ? probes.digest() : std::nullopt;
  if (!digest || *digest != kept->digest) return changed;
  // The picture took time: the masks and the title bar are asked again.
  if (!standing(*kept, probes)) return changed;
  return std::nullopt;
}

std::optional<Reason> provedAfter(const std::function<void()>& action,
                                  const std::function<std::optional<Reason>()>& proof) {
  if (auto reason = proof()) return reason;
  action();
  return proof();
}

}  // namespace adapter
