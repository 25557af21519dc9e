#include "native/window-adapter/wire/subject.h"

#include <array>

#include "native/window-adapter/wire/json_out.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

constexpr std::array<std::string_view, 4> kStates = {"live", "hidden", "frozen", "unloaded"};

}  // namespace

std::string_view word(SubjectState state) { return kStates[static_cast<std::size_t>(state)]; }
std::optional<SubjectState> subjectStateFromWord(std::string_view text) {
  return fromWord<SubjectState>(kStates, text);
}

void SubjectInfo::write(JsonOut& out) const {
  out.beginObject();
  out.optional("address", address);
  out.record("allows", allows);
  out.record("app", app);
  out.optional("firstHistory", firstHistory);
  out.key("inFront");
  out.boolean(inFront);
  out.member("kind", kind);
  out.optional("lifetime", lifetime);
  out.optional("outsideBrowser", outsideBrowser);
  out.member("state", word(state));
  out.member("subject", subject);
  out.optional("title", title);
  out.endObject();
}

}  // namespace adapter
