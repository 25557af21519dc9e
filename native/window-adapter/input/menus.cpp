/*
 * Finds the menu under a control through accessibility and judges whether a planned close
 * succeeded, treating whatever could not be read as doubt.
 */
#include "native/window-adapter/input/menus.h"

namespace adapter {

std::optional<PutBackFailure> menuFailure(bool planned, bool cancelled, std::optional<bool> stillOpen) {
  // An empty `stillOpen` is not equal to false, so an unknown state counts as a failure, just like
  // an open menu.
  if (planned && !(cancelled && stillOpen == false)) return PutBackFailure::unconfirmed;
  return std::nullopt;
}

Fetch<std::optional<Element>> openMenu(const Element& under) {
  // With 70 children only 64 are read; the total then differs and `menuAmong` answers timed out.
  Fetch<Nodes> read = AX::children(under, 64);
  Fetch<std::pair<std::vector<Element>, std::int64_t>> children =
      read.isOk() ? Fetch<std::pair<std::vector<Element>, std::int64_t>>::ok({read.value().nodes, read.value().total})
                  : read.failure<std::pair<std::vector<Element>, std::int64_t>>();
  return menuAmong<Element>(children, [](const Element& node) -> Fetch<std::optional<std::string>> {
    auto role = AX::value(node, "AXRole");
    if (!role.isOk()) return role.failure<std::optional<std::string>>();
    return Fetch<std::optional<std::string>>::ok(AX::string(role.value()));
  });
}

}  // namespace adapter
