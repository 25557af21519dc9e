#include "native/window-adapter/wire/activity.h"

#include <cmath>

#include "native/window-adapter/wire/json_out.h"

namespace adapter {

void Activity::write(JsonOut& out) const {
  out.beginObject();
  out.key("held");
  out.boolean(held);
  out.optional("idleMs", idleMs);
  out.key("inputs");
  out.number(inputs);
  out.endObject();
}

std::optional<std::uint64_t> Activity::idleSince(std::optional<double> latest, double now) {
  if (!latest) return std::nullopt;
  double gap = now - *latest;
  if (std::isnan(gap) || gap >= 1e9) return std::nullopt;
  if (gap < 0) gap = 0;
  return static_cast<std::uint64_t>(gap * 1000);
}

}  // namespace adapter
