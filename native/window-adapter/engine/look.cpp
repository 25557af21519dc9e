#include "native/window-adapter/engine/look.h"

#include <string>
#include <vector>

namespace adapter {
namespace {

const std::vector<std::string>& headNames(bool pages) {
  static const std::vector<std::string> windows{"AXRole", "AXSubrole", "AXMinimized", "AXMain", "AXPosition", "AXSize"};
  static const std::vector<std::string> withIdentifier{"AXRole",     "AXSubrole", "AXMinimized", "AXMain",
                                                       "AXPosition", "AXSize",    "AXIdentifier"};
  return pages ? withIdentifier : windows;
}

Fetch<Head> readHead(const Element& window, bool pages, const ReadGate::Permit& permit) {
  const auto& names = headNames(pages);
  auto answer = AX::many(window, names);
  if (!answer.isOk()) return answer.failure<Head>();
  auto head = permit.ifCurrent([&]() -> Fetch<Head> {
    const auto& values = answer.value();
    if (values.size() != names.size()) return Fetch<Head>::timedOut();
    auto role = AX::string(values[0]);
    if (!role) return Fetch<Head>::timedOut();
    if (*role != "AXWindow") return Fetch<Head>::gone();
    Head seen;
    seen.role = role;
    seen.subrole = AX::string(values[1]);
    seen.minimized = AX::boolean(values[2]);
    seen.main = AX::boolean(values[3]);
    seen.frame = AX::frame(values[4], values[5]);
    if (pages) seen.identifier = AX::string(values[6]);
    return Fetch<Head>::ok(seen);
  });
  return head ? *head : Fetch<Head>::timedOut();
}

TextFetch readText(const Element& window, const char* attribute) {
  auto value = AX::value(window, attribute);
  if (!value.isOk()) return value.failure<std::optional<std::string>>();
  return TextFetch::ok(AX::string(value.value()));
}

}  // namespace

LookResult lookAt(const Element& window, pid_t, const AppAccess& access, const ExclusionRule* rule,
                  const ReadGate::Permit& permit) {
  bool refused = false;
  bool pages = access.kind == AppAccess::Kind::pages;
  // Each reader runs inside the permit; a permit that is no longer current answers no time.
  auto inside = [&](auto read) -> decltype(read()) {
    auto result = permit.run(read);
    if (result) return *result;
    refused = true;
    return decltype(read())::timedOut();
  };
  auto look = lookAtWindow(
      access, rule, [&] { return inside([&] { return readHead(window, pages, permit); }); },
      [&] { return inside([&] { return readText(window, "AXDocument"); }); },
      [&] { return inside([&] { return readText(window, "AXTitle"); }); });
  return {look, refused};
}

}  // namespace adapter
