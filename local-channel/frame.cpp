/*
 * Sorts stream errors into the few kinds that callers tell apart, and words them and frame errors
 * as short texts.
 */
#include "local-channel/frame.h"

namespace local_channel::frame {

IoError IoError::of(std::error_code code) {
  if (code == asio::error::eof) return {Kind::unexpected_eof, code};
  // std::errc is a portable condition, so the system's own ETIMEDOUT code compares equal to it.
  if (code == std::errc::timed_out) return {Kind::timed_out, code};
  return {Kind::other, code};
}

std::string IoError::text() const {
  switch (kind) {
    case Kind::timed_out: return "timed out";
    case Kind::unexpected_eof: return "unexpected end of file";
    case Kind::invalid_input: return "invalid input";
    case Kind::other: break;
  }
  return code.message();
}

std::string FrameError::text() const {
  switch (case_) {
    case Case::Io: return io_.text();
    case Case::TooLarge: return "a frame of " + std::to_string(length_) + " bytes";
    case Case::Malformed: break;
  }
  return "a malformed frame";
}

}  // namespace local_channel::frame
