#include "native/window-adapter/wire/controls.h"

#include <array>

#include "native/window-adapter/wire/json_out.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

constexpr std::array<std::string_view, 6> kFound = {"accessibility", "tag", "handler", "link", "cursor", "hit-test"};

}  // namespace

std::string_view word(Found found) { return kFound[static_cast<std::size_t>(found)]; }
std::optional<Found> foundFromWord(std::string_view text) { return fromWord<Found>(kFound, text); }

void ControlState::write(JsonOut& out) const {
  out.beginObject();
  if (checked) {
    out.key("checked");
    if (*checked == Checked::mixed)
      out.string("mixed");
    else
      out.boolean(*checked == Checked::on);
  }
  out.flag("disabled", disabled);
  out.optional("expanded", expanded);
  out.flag("focused", focused);
  out.optional("offscreen", offscreen);
  out.optional("selected", selected);
  out.endObject();
}

void Ancestor::write(JsonOut& out) const {
  out.beginObject();
  out.member("control", control);
  out.optional("role", role);
  out.endObject();
}

void Control::write(JsonOut& out) const {
  out.beginObject();
  out.optionalRecord("bounds", bounds);
  if (children) {
    out.key("children");
    out.number(*children);
  }
  out.member("control", control);
  out.flag("field", field);
  out.words("found", found);
  out.flag("more", more);
  out.optional("name", name);
  out.optional("parent", parent);
  if (!path.empty()) out.records("path", path);
  out.flag("protected", isProtected);
  out.optional("role", role);
  if (!state.isEmpty()) {
    out.record("state", state);
  }
  out.optional("value", value);
  out.endObject();
}

void TextLine::write(JsonOut& out) const {
  out.beginObject();
  out.optionalRecord("bounds", bounds);
  out.optional("control", control);
  out.member("text", text);
  out.endObject();
}

}  // namespace adapter
