// How far an app may be read, the privacy look at one window, and the fate
// of a held window when new exclusions arrive. Pure functions; every doubt
// ends in withholding.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/window-adapter/apps/exclusion_rule.h"
#include "native/window-adapter/apps/withholding.h"
#include "native/window-adapter/ax/fetch.h"
#include "native/window-adapter/windows/presentation.h"

namespace adapter {

AppAccess appAccess(std::string_view id, std::optional<Withholding> builtIn, bool browser,
                    const ExclusionRule* rule);

Relook relook(const AppAccess& access, const ExclusionRule* rule,
              const std::vector<std::optional<std::string>>& held);

// The result of the privacy look at one window. A withheld look carries no
// title and no address.
struct Look {
  Head head;
  std::optional<std::string> address;
  std::optional<Withholding> withheld;

  bool operator==(const Look&) const = default;
};

using TextFetch = Fetch<std::optional<std::string>>;

// The privacy look. The readers run on the caller's thread under its budget;
// `address` may be called twice, and nothing is read for an app that may
// never be read.
Fetch<Look> lookAtWindow(const AppAccess& access, const ExclusionRule* rule,
                         const std::function<Fetch<Head>()>& shape, const std::function<TextFetch()>& address,
                         const std::function<TextFetch()>& title);

}  // namespace adapter
