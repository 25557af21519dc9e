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

namespace {

void writeIntents(JsonOut& out, const std::vector<std::string>& intents) {
  out.beginArray();
  for (const std::string& intent : intents) {
    out.element();
    out.string(intent);
  }
  out.endArray();
}

}  // namespace

void Allows::write(JsonOut& out) const {
  out.beginObject();
  out.key("background");
  out.boolean(background);
  out.key("image");
  out.boolean(image);
  out.key("intents");
  // Nearly every window allows every intent: a listing writes that array once.
  static const std::string everyIntent = [] {
    JsonOut text;
    writeIntents(text, all());
    return text.take().value_or("");
  }();
  if (intents == all()) out.raw(everyIntent);
  else writeIntents(out, intents);
  out.endObject();
}

}  // namespace adapter
