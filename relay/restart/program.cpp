/*
 * Remembers which file this process was started from and how it looked then, and compares that
 * with what is on disk now. Verdicts of probes are kept in a mutex-guarded state that copies of a
 * Program share, so a result stored through one copy is seen by the others. A Running object marks
 * a probe as under way for as long as it lives.
 */
#include "relay/restart/program.h"

#include <unistd.h>

#include <mutex>

namespace restart {

struct ProbeState {
  std::mutex mutex;  // held only for short copies, never across a wait
  std::optional<Stamp> probed;
  bool accepted = false;
  bool running = false;
};

Running::Running(std::shared_ptr<ProbeState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  state_->running = true;
}

// The move leaves the other object's pointer null, so its destructor returns early and the flag
// stays set until the new owner goes.
Running::Running(Running&& other) noexcept : state_(std::move(other.state_)) {}

Running::~Running() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  // The flag is a bool and not a count: with two live objects on one state, the first to go would
  // clear it for both.
  state_->running = false;
}

Program::Program(std::optional<std::string> path, std::optional<Stamp> start)
    : path_(std::move(path)), start_(std::move(start)), state_(std::make_shared<ProbeState>()) {}

Program Program::self() {
  // Read once: the literal /proc/self/exe would keep following the running
  // (old) inode and never see a replacement.
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error, so a result that fills the buffer is treated as a
  // failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return at(std::nullopt);
  path.resize(static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)")) return at(std::nullopt);  // the file is already gone
  return at(std::move(path));
}

Program Program::at(std::optional<std::string> path) {
  std::optional<Stamp> start;
  if (path) start = Stamp::of(*path);
  return Program(std::move(path), std::move(start));
}

bool Program::replaced() const {
  if (!path_ || !start_) return false;
  auto now = Stamp::of(*path_);
  // A file that can no longer be read counts as replaced here, whereas holds answers Current for
  // it.
  return !now || *now != *start_;
}

Holding Program::holds() const {
  if (!path_) return Holding::Current;
  // The file is looked at before the lock is taken, so the mutex is not held during file access.
  auto now = Stamp::of(*path_);
  if (!now) return Holding::Current;
  std::lock_guard lock(state_->mutex);
  auto unsettled = state_->running ? Holding::Pending : Holding::Wake;
  if (!state_->probed) return unsettled;
  bool same = *state_->probed == *now;
  // A verdict applies only to the stamp it was given for. With that stamp still on disk, accepted
  // gives Pending and refused gives Current; with another, the old verdict is void and the answer
  // is Pending during a probe, otherwise Wake.
  if (state_->accepted) return same ? Holding::Pending : unsettled;
  return same ? Holding::Current : unsettled;
}

std::optional<std::pair<Stamp, bool>> Program::probed() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->probed) return std::nullopt;
  return std::pair{*state_->probed, state_->accepted};
}

void Program::store(const Stamp& stamp, bool accepted) const {
  // Stamp and verdict change under one lock, so a reader cannot pair a new stamp with an old
  // verdict.
  std::lock_guard lock(state_->mutex);
  state_->probed = stamp;
  state_->accepted = accepted;
}

Running Program::running() const { return Running(state_); }

}  // namespace restart
