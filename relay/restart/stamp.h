// What identifies one state of a file: times, size and mode, following links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace restart {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

struct Stamp {
  std::optional<FileTime> modified;  // absent when the system cannot tell
  std::optional<FileTime> created;   // the birth time, when the file system keeps one
  std::uint64_t len = 0;
  std::uint16_t mode = 0;  // type and permission bits
  bool operator==(const Stamp&) const = default;

  // The file's stamp, or nothing when its metadata cannot be read.
  static std::optional<Stamp> of(const std::string& path);
};

}  // namespace restart
