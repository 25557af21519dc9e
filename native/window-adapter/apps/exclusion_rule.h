// The compiled privacy exclusions: which apps are excluded, which browsers
// may not be read from outside, and which web pages may be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "native/window-adapter/apps/web_origin.h"
#include "native/window-adapter/wire/payloads.h"

namespace adapter {

struct ExclusionRule {
  std::unordered_set<std::string> apps;
  std::unordered_set<std::string> notFromOutside;
  std::unordered_set<std::string> hosts;
  std::unordered_set<std::string> domains;
  std::unordered_set<WebOrigin, WebOriginHash> origins;
  // False once one host, domain or origin entry could not be understood:
  // then no page at all may be read.
  bool placesEverySite = true;

  static ExclusionRule compile(const Exclusions& exclusions);

  bool excludesApp(std::string_view id) const;
  bool allowsOutside(std::string_view id) const;
  bool covers(const WebOrigin& origin) const;
  bool excludes(std::string_view address) const;
  bool mayReadPage(const std::optional<std::string>& address) const;
};

}  // namespace adapter
