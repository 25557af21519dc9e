/*
 * Gives refusals, request errors and input reports their JSON form, and maps reasons and put-back
 * failures to words and back. Both write methods choose the shape by kind, and a reason is written
 * only for the refused kind.
 */
#include "native/window-adapter/wire/reasons.h"

#include <array>

#include "native/window-adapter/wire/json_out.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

// Must follow the order of Reason: covered is 6 and gives "covered". A new reason needs its word
// at the same position and a larger size; with too few words the last entries would be empty.
constexpr std::array<std::string_view, 21> kReasons = {
    "stale-inspection",    "unknown-control", "detached-control", "ambiguous-control",      "region-changed",
    "document-changed",    "covered",         "disabled",         "subject-unavailable",    "account-unknown",
    "account-changed",     "member-active",   "device-locked",    "caller-not-admitted",    "over-cap",
    "excluded",            "foreground-not-allowed",              "expectation-required",   "unsupported",
    "needs-foreground",    "not-recorded"};

constexpr std::array<std::string_view, 6> kPutBack = {"app", "window", "tab", "focus", "pointer", "unconfirmed"};

// Indexed by AdapterError::Kind; the refused case writes an object instead.
constexpr std::array<std::string_view, 6> kErrors = {"",     "unavailable", "unknown-subject", "unsupported",
                                                     "lost", "request-not-understood"};

}  // namespace

std::string_view word(Reason reason) { return kReasons[static_cast<std::size_t>(reason)]; }
std::optional<Reason> reasonFromWord(std::string_view text) { return fromWord<Reason>(kReasons, text); }
std::string_view word(PutBackFailure failure) { return kPutBack[static_cast<std::size_t>(failure)]; }
std::optional<PutBackFailure> putBackFailureFromWord(std::string_view text) {
  return fromWord<PutBackFailure>(kPutBack, text);
}

void AdapterError::write(JsonOut& out) const {
  // Returning here keeps the refused kind away from the empty first entry of kErrors.
  if (kind != Kind::refused) {
    out.string(kErrors[static_cast<std::size_t>(kind)]);
    return;
  }
  out.beginObject();
  out.member("refused", word(reason));
  out.endObject();
}

void Report::write(JsonOut& out) const {
  out.beginObject();
  // "result" is in each form and tells them apart. A refusal for a covered control gives
  // {"reason":"covered","result":"refused"}, with the keys in alphabetical order.
  switch (kind) {
    case Kind::delivered:
      out.optional("dialog", dialog);
      out.flag("raised", raised);
      out.member("result", "delivered");
      out.optional("window", window);
      break;
    case Kind::refused:
      out.member("reason", word(reason));
      out.member("result", "refused");
      break;
    case Kind::already:
      out.member("result", "already");
      break;
  }
  out.endObject();
}

}  // namespace adapter
