// The record of this relay's own program file: where it is, how it looked at
// start, and the verdict of the last probe of a newer file. Copies share the
// probe state (the device channel keeps one, the restart record another).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "relay/restart/stamp.h"

namespace restart {

enum class Holding {
  Current,  // keep using this program
  Pending,  // outdated; a switch is on its way or being prepared
  Wake,     // outdated; nobody has looked at the new file yet
};

class Program;
struct ProbeState;

// While it lives, the probe state says a probe is running.
class Running {
 public:
  Running(Running&& other) noexcept;
  Running& operator=(Running&&) = delete;
  ~Running();

 private:
  friend class Program;
  explicit Running(std::shared_ptr<ProbeState> state);
  std::shared_ptr<ProbeState> state_;
};

class Program {
 public:
  // The running program: its path read once from /proc/self/exe (absent when
  // that fails or the file is already gone) and its stamp now. Never fails.
  static Program self();
  // A record for the file at `path` (tests, and a relay that knows its path).
  static Program at(std::optional<std::string> path);

  const std::optional<std::string>& path() const { return path_; }
  const std::optional<Stamp>& start() const { return start_; }

  // True when the file no longer looks as it did at start (or is unreadable).
  // False when the path or the start stamp is absent.
  bool replaced() const;
  Holding holds() const;

  // The probe state: the last probed stamp and whether it was accepted.
  std::optional<std::pair<Stamp, bool>> probed() const;
  void store(const Stamp& stamp, bool accepted) const;
  Running running() const;

 private:
  Program(std::optional<std::string> path, std::optional<Stamp> start);
  std::optional<std::string> path_;
  std::optional<Stamp> start_;
  std::shared_ptr<ProbeState> state_;
};

}  // namespace restart
