/*
 * Gives each withholding reason a fixed text name, equal to its enumerator.
 */
#include "native/window-adapter/apps/withholding.h"

namespace adapter {

std::string_view rawValue(Withholding reason) {
  switch (reason) {
    case Withholding::ownApp: return "ownApp";
    case Withholding::systemApp: return "systemApp";
    case Withholding::privateBrowser: return "privateBrowser";
    case Withholding::systemDialog: return "systemDialog";
    case Withholding::privateWindow: return "privateWindow";
    case Withholding::excludedApp: return "excludedApp";
    case Withholding::notReadFromOutside: return "notReadFromOutside";
    case Withholding::excludedSite: return "excludedSite";
    case Withholding::notTold: return "notTold";
  }
  // Reached only by a value outside the enumerators, which is reported as "notTold". With no
  // default case, compilers can warn about an unhandled reason.
  return "notTold";
}

}  // namespace adapter
