/*
 * Writes a window reading and its nested parts as JSON objects, and maps gap reasons to their
 * words and back. Each write emits its keys in alphabetical order, so a new member belongs at its
 * sorted place. ReadResult is the raw outcome of a tree read and is not written; it only judges
 * whether its masks are complete.
 */
#include "native/window-adapter/wire/reading.h"

#include <algorithm>
#include <array>

#include "native/window-adapter/wire/json_out.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

// Parallel to GapReason: notRendered is 5 and gives "not-rendered".
constexpr std::array<std::string_view, 7> kGapWords = {"frame",       "drawn",        "unreadable", "limit",
                                                        "unavailable", "not-rendered", "no-image"};

}  // namespace

std::string_view word(GapReason reason) { return kGapWords[static_cast<std::size_t>(reason)]; }
std::optional<GapReason> gapReasonFromWord(std::string_view text) { return fromWord<GapReason>(kGapWords, text); }

void Gap::write(JsonOut& out) const {
  out.beginObject();
  out.optionalRecord("bounds", bounds);
  out.optional("control", control);
  out.member("reason", word(reason));
  out.endObject();
}

void Covered::write(JsonOut& out) const {
  out.beginObject();
  out.key("depth");
  out.number(static_cast<std::uint64_t>(depth));
  out.optional("root", root);
  out.key("truncated");
  out.boolean(truncated);
  out.endObject();
}

void Frame::write(JsonOut& out) const {
  out.beginObject();
  out.record("crop", crop);
  out.member("png", png);
  out.endObject();
}

void Reading::write(JsonOut& out) const {
  out.beginObject();
  out.optional("address", address);
  out.record("allows", allows);
  out.record("app", app);
  out.records("controls", controls);
  out.record("covered", covered);
  out.optionalRecord("frame", frame);
  out.records("gaps", gaps);
  out.member("history", history);
  out.key("inFront");
  out.boolean(inFront);
  out.records("masked", masked);
  // A flag appears only when true, so a missing key means the masks may be incomplete; inFront
  // above is written as a plain boolean.
  out.flag("masksComplete", masksComplete);
  out.key("memberInput");
  out.number(memberInput);
  out.key("revision");
  out.number(revision);
  out.member("state", word(state));
  out.records("text", text);
  out.optional("title", title);
  out.endObject();
}

// An empty gap list counts as complete, and so do any number of "drawn" gaps, but a single "limit"
// gap makes the result false.
bool ReadResult::masksComplete() const {
  return !truncated && !unplaced && !rootGone && !rootUnavailable &&
         std::all_of(gaps.begin(), gaps.end(), [](const Gap& gap) { return gap.reason == GapReason::drawn; });
}

}  // namespace adapter
