#include "native/window-adapter/wire/app.h"

#include "native/window-adapter/wire/json_out.h"

namespace adapter {

void App::write(JsonOut& out) const {
  out.beginObject();
  out.member("id", id);
  out.optional("name", name);
  out.endObject();
}

const std::vector<std::string>& Allows::all() {
  static const std::vector<std::string> words = {"expand", "collapse", "select", "reveal", "press", "set"};
  return words;
}

void Allows::write(JsonOut& out) const {
  out.beginObject();
  out.key("background");
  out.boolean(background);
  out.key("image");
  out.boolean(image);
  out.key("intents");
  out.beginArray();
  for (const std::string& intent : intents) {
    out.element();
    out.string(intent);
  }
  out.endArray();
  out.endObject();
}

}  // namespace adapter
