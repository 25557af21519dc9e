/*
 * Settles how far an app may be read, takes a window through the privacy look, and decides what
 * becomes of held windows when the exclusions change. appAccess gives the access value that
 * lookAtWindow and relook branch on; nothing is kept between calls. For browser pages the look
 * reads shape, address, title and address again, so a title leaves here only when both addresses
 * agree and the rule allows them.
 */
#include "native/window-adapter/apps/app_access.h"

#include "native/window-adapter/apps/window_programs.h"

namespace adapter {

// The first matching test wins, so an app that is both built-in withheld and excluded reports the
// built-in reason.
AppAccess appAccess(std::string_view id, std::optional<Withholding> builtIn, bool browser,
                    const ExclusionRule* rule) {
  if (!rule) return AppAccess::never(Withholding::notTold);
  if (builtIn) return AppAccess::never(*builtIn);
  if (rule->excludesApp(id)) return AppAccess::never(Withholding::excludedApp);
  if (!browser) return AppAccess::windows();
  return rule->allowsOutside(id) ? AppAccess::pages() : AppAccess::never(Withholding::notReadFromOutside);
}

Fetch<Look> lookAtWindow(const AppAccess& access, const ExclusionRule* rule,
                         const std::function<Fetch<Head>()>& shape, const std::function<TextFetch()>& address,
                         const std::function<TextFetch()>& title) {
  if (access.kind == AppAccess::Kind::never) return Fetch<Look>::ok(Look{Head{}, std::nullopt, access.reason});
  auto head = shape();
  if (!head.isOk()) return head.failure<Look>();
  Head seen = head.value();
  // The shape may already carry a title, so the copy handed out has it cleared.
  auto withheld = [&seen](Withholding why) {
    Head shown = seen;
    shown.title.reset();
    return Fetch<Look>::ok(Look{shown, std::nullopt, why});
  };
  if (seen.subrole == "AXSystemDialog") return withheld(Withholding::systemDialog);
  if (access.kind == AppAccess::Kind::windows) {
    auto named = title();
    if (!named.isOk()) return named.failure<Look>();
    seen.title = named.value();
    return Fetch<Look>::ok(Look{seen, std::nullopt, std::nullopt});
  }
  if (privateIdentifier(seen.identifier)) return withheld(Withholding::privateWindow);
  auto first = address();
  if (!first.isOk()) return first.failure<Look>();
  if (!rule || !rule->mayReadPage(first.value())) return withheld(Withholding::excludedSite);
  auto named = title();
  if (!named.isOk()) return named.failure<Look>();
  // The page can change while the title is read. Two different allowed addresses give a timeout,
  // since the title could belong to either; a second address the rule refuses withholds the
  // window.
  auto second = address();
  if (!second.isOk()) return second.failure<Look>();
  if (second.value() != first.value()) {
    if (rule->mayReadPage(second.value())) return Fetch<Look>::timedOut();
    return withheld(Withholding::excludedSite);
  }
  const auto& text = named.value();
  if (!text || text->empty() || privateTitle(text)) return withheld(Withholding::privateWindow);
  seen.title = text;
  return Fetch<Look>::ok(Look{seen, second.value(), std::nullopt});
}

Relook relook(const AppAccess& access, const ExclusionRule* rule,
              const std::vector<std::optional<std::string>>& held) {
  switch (access.kind) {
    case AppAccess::Kind::windows: return Relook::stands;
    case AppAccess::Kind::never: return Relook::forgotten;
    case AppAccess::Kind::pages:
      // A window held without an address gives no ground for forgetting.
      for (const auto& address : held)
        if (address && (!rule || !rule->mayReadPage(address))) return Relook::forgotten;
      return Relook::unlisted;
  }
  return Relook::forgotten;
}

}  // namespace adapter
