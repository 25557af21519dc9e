/*
 * Turns a Message into its JSON body. json() guards encode(), which reserves space, visits the
 * payload and lets one lambda per alternative write its members through JsonOut. Nested records
 * write themselves with their own write(). Failure has two routes, an exception or a refusal by
 * take(), and both reach the caller as nullopt.
 */
#include "native/window-adapter/wire/message.h"

#include <exception>

#include "native/window-adapter/wire/json_out.h"

namespace adapter {
namespace {

// Merges the lambdas into one callable with an overload per payload type. A payload type without a
// lambda fails to compile, so a new alternative cannot be forgotten.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// A generous guess of the body's size, so that it is written without regrowing.
std::size_t expectedSize(const Message::Payload& payload) {
  // Affects only the reservation, never the output: a low guess costs a regrowth. Two listed
  // subjects reserve 256 + 2 * 512 = 1280 bytes. The image text is counted at its full length
  // because it can outweigh everything else.
  constexpr std::size_t base = 256;
  if (const auto* m = std::get_if<Message::Read>(&payload)) {
    const Reading& r = m->reading;
    return base + 192 * r.controls.size() + 128 * r.text.size() + 64 * (r.gaps.size() + r.masked.size()) +
           (r.frame ? r.frame->png.size() : 0);
  }
  if (const auto* m = std::get_if<Message::Listed>(&payload)) return base + 512 * m->subjects.size();
  if (const auto* m = std::get_if<Message::Recognized>(&payload)) return base + 128 * m->lines.size();
  return base;
}

void id(JsonOut& out, std::uint64_t value) {
  out.key("id");
  out.number(value);
}

}  // namespace

void RecognizedLine::write(JsonOut& out) const {
  out.beginObject();
  out.record("bounds", bounds);
  out.member("text", text);
  out.endObject();
}

std::optional<std::string> Message::json() const {
  try {
    // The reservation happens inside encode(), so its failure is caught here too.
    return encode();
  } catch (const std::exception&) {
    // A body too large to build (bad_alloc, length_error) is dropped like one too large to frame.
    return std::nullopt;
  }
}

std::optional<std::string> Message::encode() const {
  JsonOut out(expectedSize(payload));
  out.beginObject();
  // Members after "_tag" in ascending order.
  std::visit(Overloaded{
                 [&](const Listed& m) {
                   // "_tag" can stand first in each message because "_" sorts before lowercase
                   // letters. The members after it must be ordered by hand, as JsonOut does not
                   // sort.
                   out.member("_tag", "Listed");
                   id(out, m.id);
                   out.key("listing");
                   out.beginObject();
                   // Left out when false, so a complete listing has no "partial" key.
                   out.flag("partial", m.partial);
                   out.key("reads");
                   out.beginArray();
                   out.element();
                   out.string("find");
                   out.element();
                   out.string("depth");
                   out.endArray();
                   out.records("subjects", m.subjects);
                   out.endObject();
                 },
                 [&](const Read& m) {
                   out.member("_tag", "Reading");
                   id(out, m.id);
                   out.record("reading", m.reading);
                 },
                 [&](const Delivered& m) {
                   out.member("_tag", "Delivered");
                   id(out, m.id);
                   out.record("report", m.report);
                 },
                 [&](const Error& m) {
                   out.member("_tag", "Error");
                   // "error" sorts before "id", so the id comes second here, as it does after
                   // "activity" and "failed".
                   out.record("error", m.error);
                   id(out, m.id);
                 },
                 [&](const Changed& m) {
                   out.member("_tag", "Changed");
                   out.record("change", m.change);
                 },
                 [&](const Session& m) {
                   out.member("_tag", "Session");
                   out.key("locked");
                   // Written for both values, unlike a flag: an unlocked session must say false.
                   out.boolean(m.locked);
                 },
                 [&](const Excluded& m) {
                   out.member("_tag", "Excluded");
                   id(out, m.id);
                 },
                 [&](const Watching& m) {
                   out.member("_tag", "Watching");
                   out.record("activity", m.activity);
                   id(out, m.id);
                 },
                 [&](const ActivityNotice& m) {
                   out.member("_tag", "Activity");
                   out.record("activity", m.activity);
                 },
                 [&](const Taken& m) {
                   out.member("_tag", "Taken");
                   id(out, m.id);
                 },
                 [&](const PutBackDone& m) {
                   out.member("_tag", "PutBackDone");
                   // An empty list still writes "failed":[].
                   out.words("failed", m.failed);
                   id(out, m.id);
                 },
                 [&](const Recognized& m) {
                   out.member("_tag", "Recognized");
                   id(out, m.id);
                   out.records("lines", m.lines);
                 },
                 [&](const Pointed& m) {
                   out.member("_tag", "Pointed");
                   id(out, m.id);
                 },
                 [&](const Clicked& m) {
                   out.member("_tag", "Clicked");
                   id(out, m.id);
                 },
             },
             payload);
  out.endObject();
  // Strings that were not valid UTF-8 surface only here, after the whole body has been written.
  return out.take();
}

}  // namespace adapter
