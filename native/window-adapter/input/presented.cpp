/*
 * Gathers an app's windows, sheets and modal windows from accessibility reads, and turns a dialog
 * into bounded text. The first gives up on any answer it cannot use. The second hands three
 * element readers to the dialogText walk, where a failed read costs only that element's part of
 * the text.
 */
#include "native/window-adapter/input/presented.h"

namespace adapter {

std::optional<Presentation<Element>> presentationOf(const Element& window, const Element& app) {
  auto all = AX::elements(app, "AXWindows", 0, 200);
  if (!all.isOk() || static_cast<std::int64_t>(all.value().nodes.size()) != all.value().total) return std::nullopt;
  Presentation<Element> p;
  for (const Element& w : all.value().nodes) {
    // The subject window is taken by identity alone: its own role and modal flag are not read, so
    // it never lands in otherModals.
    if (w == window) {
      p.windows.insert(w);
      continue;
    }
    auto facts = AX::many(w, {"AXRole", "AXModal"});
    if (!facts.isOk() || facts.value().size() != 2) return std::nullopt;
    auto role = AX::string(facts.value()[0]);
    if (!role) return std::nullopt;
    if (*role == "AXSheet") continue;
    if (*role != "AXWindow") return std::nullopt;
    auto modal = AX::boolean(facts.value()[1]);
    if (!modal) return std::nullopt;
    if (*modal) p.otherModals.insert(w);
    p.windows.insert(w);
  }
  // An unlisted subject window still gives a result, with no sheets read, so a caller has to look
  // for it in windows.
  if (!p.windows.count(window)) return p;
  auto children = AX::children(window, 400);
  if (!children.isOk() || static_cast<std::int64_t>(children.value().nodes.size()) != children.value().total)
    return std::nullopt;
  for (const Element& child : children.value().nodes) {
    auto role = AX::value(child, "AXRole");
    if (!role.isOk() || !AX::string(role.value())) return std::nullopt;
    if (*AX::string(role.value()) == "AXSheet") p.sheets.insert(child);
  }
  return p;
}

std::string dialogTextOf(const Element& dialog, std::int64_t chars) {
  return dialogText<Element>(
      dialog, chars,
      [](const Element& e) -> std::optional<Facts> {
        auto read = AX::many(e, {"AXRole", "AXSubrole"});
        if (!read.isOk() || read.value().size() != 2) return std::nullopt;
        Facts facts;
        facts.role = AX::string(read.value()[0]);
        facts.subrole = AX::string(read.value()[1]);
        return facts;
      },
      [](const Element& e) -> std::optional<std::string> {
        auto read = AX::many(e, {"AXRole", "AXSubrole", "AXValue", "AXTitle"});
        if (!read.isOk() || read.value().size() != 4) return std::nullopt;
        if (AX::string(read.value()[0]) != "AXStaticText" || AX::string(read.value()[1]) == "AXSecureTextField")
          return std::nullopt;
        // A string value wins even when it is empty; the title serves only when the value is not a
        // string.
        if (auto value = AX::string(read.value()[2])) return value;
        return AX::string(read.value()[3]);
      },
      [](const Element& e) {
        auto read = AX::children(e, 50);
        return read.isOk() ? read.value().nodes : std::vector<Element>{};
      });
}

std::string cutTo(const std::string& text, std::int64_t chars) {
  std::u32string scalars = platform::unicode::scalars(text);
  // A negative limit counts as zero and gives an empty text. Cutting by scalars keeps a multi-byte
  // character whole: "né!" cut to 2 is "né".
  if (chars < 0) chars = 0;
  if (scalars.size() <= static_cast<std::size_t>(chars)) return text;
  return platform::unicode::utf8(std::u32string_view(scalars).substr(0, static_cast<std::size_t>(chars)));
}

}  // namespace adapter
