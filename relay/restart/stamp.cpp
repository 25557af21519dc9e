#include "relay/restart/stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace restart {

std::optional<Stamp> Stamp::of(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return std::nullopt;
  Stamp stamp;
  if (st.stx_mask & STATX_MTIME) stamp.modified = FileTime{st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
  if (st.stx_mask & STATX_BTIME) stamp.created = FileTime{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
  stamp.len = st.stx_size;
  stamp.mode = st.stx_mode;
  return stamp;
}

}  // namespace restart
