#include "native/platform/bundle.h"

#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace platform {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};

// Far larger than any Info.plist: a bigger file is not read.
constexpr std::streamsize kMaxPlist = 4 << 20;

}  // namespace

std::optional<std::string> bundleIdentifier(const std::string& bundlePath) {
  std::ifstream file(bundlePath + "/Contents/Info.plist", std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.resize(kMaxPlist + 1);
  file.read(bytes.data(), kMaxPlist + 1);
  std::streamsize length = file.gcount();
  if (length <= 0 || length > kMaxPlist) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(length), &raw);
  std::unique_ptr<void, PlistFree> root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t id = plist_dict_get_item(root.get(), "CFBundleIdentifier");
  if (!id || plist_get_node_type(id) != PLIST_STRING) return std::nullopt;
  std::uint64_t size = 0;
  const char* text = plist_get_string_ptr(id, &size);
  if (!text) return std::nullopt;
  return std::string(text, size);
}

}  // namespace platform
