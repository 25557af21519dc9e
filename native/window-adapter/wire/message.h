// Everything the adapter says to the desktop app: an answer to one request
// (carrying its id) or a notice. `json()` gives the frame body: compact, keys
// in ascending byte order at every depth, "/" unescaped, no null anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "native/window-adapter/wire/activity.h"
#include "native/window-adapter/wire/change.h"
#include "native/window-adapter/wire/reading.h"
#include "native/window-adapter/wire/reasons.h"
#include "native/window-adapter/wire/rect.h"
#include "native/window-adapter/wire/subject.h"

namespace adapter {

// One line of recognized text, in window coordinates.
struct RecognizedLine {
  // Written before text, matching the key order.
  Rect bounds;
  std::string text;

  bool operator==(const RecognizedLine&) const = default;
  void write(JsonOut& out) const;
};

// Holds exactly one payload. Build it with the static functions below, which pair each payload
// with the members it needs. Changed, Session and ActivityNotice have no id because they answer no
// request.
struct Message {
  struct Listed {
    std::uint64_t id = 0;
    std::vector<SubjectInfo> subjects;
    // Reaches the JSON only when true.
    bool partial = false;
    bool operator==(const Listed&) const = default;
  };
  struct Read {
    std::uint64_t id = 0;
    Reading reading;
    bool operator==(const Read&) const = default;
  };
  struct Delivered {
    std::uint64_t id = 0;
    Report report;
    bool operator==(const Delivered&) const = default;
  };
  // Carries the id like a successful answer does, so a failure can be matched to its request.
  struct Error {
    std::uint64_t id = 0;
    AdapterError error;
    bool operator==(const Error&) const = default;
  };
  struct Changed {
    Change change;
    bool operator==(const Changed&) const = default;
  };
  struct Session {
    bool locked = false;
    bool operator==(const Session&) const = default;
  };
  struct Excluded {
    std::uint64_t id = 0;
    bool operator==(const Excluded&) const = default;
  };
  // Shares the Activity record with ActivityNotice; the id is what marks this one as an answer.
  struct Watching {
    std::uint64_t id = 0;
    Activity activity;
    bool operator==(const Watching&) const = default;
  };
  struct ActivityNotice {
    Activity activity;
    bool operator==(const ActivityNotice&) const = default;
  };
  struct Taken {
    std::uint64_t id = 0;
    bool operator==(const Taken&) const = default;
  };
  struct PutBackDone {
    std::uint64_t id = 0;
    // May be empty; it is then written as [] and not left out.
    std::vector<PutBackFailure> failed;
    bool operator==(const PutBackDone&) const = default;
  };
  struct Recognized {
    std::uint64_t id = 0;
    std::vector<RecognizedLine> lines;
    bool operator==(const Recognized&) const = default;
  };
  struct Pointed {
    std::uint64_t id = 0;
    bool operator==(const Pointed&) const = default;
  };
  struct Clicked {
    std::uint64_t id = 0;
    bool operator==(const Clicked&) const = default;
  };

  using Payload = std::variant<Listed, Read, Delivered, Error, Changed, Session, Excluded, Watching, ActivityNotice,
                               Taken, PutBackDone, Recognized, Pointed, Clicked>;
  // Default construction picks the first alternative, so a bare Message is a Listed with id 0 and
  // no subjects. Moving another type to the front of Payload would change that.
  Payload payload;

  // Message has no constructors, so the braces initialize payload directly and the variant picks
  // the alternative from the type given. The vector is taken by value and moved, so a caller who
  // passes a temporary pays for no copy.
  static Message listed(std::uint64_t id, std::vector<SubjectInfo> subjects, bool partial) {
    return {Listed{id, std::move(subjects), partial}};
  }
  static Message reading(std::uint64_t id, Reading reading) { return {Read{id, std::move(reading)}}; }
  static Message delivered(std::uint64_t id, Report report) { return {Delivered{id, std::move(report)}}; }
  static Message error(std::uint64_t id, AdapterError error) { return {Error{id, error}}; }
  static Message changed(Change change) { return {Changed{std::move(change)}}; }
  static Message session(bool locked) { return {Session{locked}}; }
  static Message excluded(std::uint64_t id) { return {Excluded{id}}; }
  static Message watching(std::uint64_t id, Activity activity) { return {Watching{id, activity}}; }
  static Message activity(Activity activity) { return {ActivityNotice{activity}}; }
  static Message taken(std::uint64_t id) { return {Taken{id}}; }
  static Message putBackDone(std::uint64_t id, std::vector<PutBackFailure> failed) {
    return {PutBackDone{id, std::move(failed)}};
  }
  static Message recognized(std::uint64_t id, std::vector<RecognizedLine> lines) {
    return {Recognized{id, std::move(lines)}};
  }
  static Message pointed(std::uint64_t id) { return {Pointed{id}}; }
  static Message clicked(std::uint64_t id) { return {Clicked{id}}; }

  // Compares the alternative first and its members second: taken(1) and pointed(1) differ although
  // both hold just the id 1.
  bool operator==(const Message&) const = default;

  // The frame body; nothing when a text is not valid UTF-8 or the body could
  // not be framed (4 GiB or more). Never throws.
  std::optional<std::string> json() const;

 private:
  // May throw when memory runs out or a string grows too long; json() is the wrapper that catches
  // this.
  std::optional<std::string> encode() const;
};

}  // namespace adapter
