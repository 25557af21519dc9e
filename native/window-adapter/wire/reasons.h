// The adapter's words for saying no and for what an input did: refusal
// reasons, request errors, input reports and put-back failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adapter {

class JsonOut;

enum class Reason : std::uint8_t {
  staleInspection,
  unknownControl,
  detachedControl,
  ambiguousControl,
  regionChanged,
  documentChanged,
  covered,
  disabled,
  subjectUnavailable,
  accountUnknown,
  accountChanged,
  memberActive,
  deviceLocked,
  callerNotAdmitted,
  overCap,
  excluded,
  foregroundNotAllowed,
  expectationRequired,
  unsupported,
  needsForeground,
  notRecorded,
};

std::string_view word(Reason reason);
// Exact and case-sensitive.
std::optional<Reason> reasonFromWord(std::string_view word);

enum class PutBackFailure : std::uint8_t { app, window, tab, focus, pointer, unconfirmed };

std::string_view word(PutBackFailure failure);
std::optional<PutBackFailure> putBackFailureFromWord(std::string_view word);

// What a request fails with. Only `refused` carries a reason: {"refused":r};
// the others are bare words, so refused "unsupported" and "unsupported" differ.
struct AdapterError {
  enum class Kind : std::uint8_t { refused, unavailable, unknownSubject, unsupported, lost, requestNotUnderstood };
  Kind kind = Kind::unavailable;
  Reason reason = Reason::staleInspection;  // refused only

  static AdapterError refusedFor(Reason reason) { return AdapterError{Kind::refused, reason}; }
  static AdapterError of(Kind kind) { return AdapterError{kind, Reason::staleInspection}; }

  bool operator==(const AdapterError& other) const {
    return kind == other.kind && (kind != Kind::refused || reason == other.reason);
  }
  void write(JsonOut& out) const;
};

// The outcome of one delivered input.
struct Report {
  enum class Kind : std::uint8_t { delivered, refused, already };
  Kind kind = Kind::already;
  std::optional<std::string> dialog;  // delivered only
  std::optional<std::string> window;  // delivered only
  bool raised = false;                // delivered only
  Reason reason = Reason::staleInspection;  // refused only

  static Report delivered(std::optional<std::string> dialog, std::optional<std::string> window, bool raised) {
    return Report{Kind::delivered, std::move(dialog), std::move(window), raised, Reason::staleInspection};
  }
  static Report refusedFor(Reason reason) { return Report{Kind::refused, {}, {}, false, reason}; }
  static Report already() { return Report{}; }

  bool operator==(const Report& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::delivered) return dialog == other.dialog && window == other.window && raised == other.raised;
    return kind != Kind::refused || reason == other.reason;
  }
  void write(JsonOut& out) const;
};

}  // namespace adapter
