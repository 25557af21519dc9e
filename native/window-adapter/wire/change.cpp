#include "native/window-adapter/wire/change.h"

#include <array>
#include <utility>

#include "native/window-adapter/wire/json_out.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

constexpr std::array<std::string_view, 3> kKinds = {"content", "member-input", "closed"};

}  // namespace

std::string_view word(ChangeKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }
std::optional<ChangeKind> changeKindFromWord(std::string_view text) { return fromWord<ChangeKind>(kKinds, text); }

void Change::write(JsonOut& out) const {
  out.beginObject();
  out.member("change", word(change));
  out.optional("history", history);
  out.optional("lifetime", lifetime);
  out.optional("revision", revision);
  out.member("subject", subject);
  out.endObject();
}

Change Change::content(std::string subject, std::string history, std::string lifetime, std::uint64_t revision) {
  return Change{ChangeKind::content, std::move(history), std::move(lifetime), revision, std::move(subject)};
}

Change Change::memberInputOf(std::string subject, std::string lifetime) {
  return Change{ChangeKind::memberInput, std::nullopt, std::move(lifetime), std::nullopt, std::move(subject)};
}

Change Change::closedOf(std::string subject, std::string lifetime) {
  return Change{ChangeKind::closed, std::nullopt, std::move(lifetime), std::nullopt, std::move(subject)};
}

}  // namespace adapter
