#include "native/window-adapter/ax/roles.h"

namespace adapter {

const WordSet& Roles::controls() {
  static const WordSet set{
      "AXButton",   "AXCheckBox", "AXRadioButton",    "AXPopUpButton",   "AXMenuButton",
      "AXComboBox", "AXTextField", "AXTextArea",      "AXSlider",        "AXIncrementor",
      "AXStepper",  "AXDisclosureTriangle", "AXLink", "AXMenuItem",      "AXMenuBarItem",
      "AXMenuBar",  "AXRow",      "AXCell",           "AXColorWell",     "AXDateField",
      "AXTimeField", "AXTable",   "AXOutline",        "AXList",          "AXBrowser",
      "AXTabGroup", "AXRadioGroup", "AXSheet",        "AXPopover",       "AXSwitch",
      "AXSegmentedControl", "AXLevelIndicator", "AXSearchField"};
  return set;
}

const WordSet& Roles::text() {
  static const WordSet set{"AXTextField", "AXTextArea",  "AXComboBox",
                           "AXDateField", "AXTimeField", "AXSearchField"};
  return set;
}

const WordSet& Roles::numeric() {
  static const WordSet set{"AXSlider", "AXIncrementor", "AXStepper", "AXLevelIndicator"};
  return set;
}

const WordSet& Roles::valued() {
  static const WordSet set = [] {
    WordSet words{"AXCheckBox",    "AXRadioButton", "AXSwitch",     "AXDisclosureTriangle",
                  "AXPopUpButton", "AXMenuButton",  "AXStaticText"};
    words.insert(text().begin(), text().end());
    words.insert(numeric().begin(), numeric().end());
    return words;
  }();
  return set;
}

const WordSet& Roles::opensMenu() {
  static const WordSet set{"AXPopUpButton", "AXMenuButton", "AXComboBox", "AXMenuBarItem"};
  return set;
}

const WordSet& Roles::structural() {
  static const WordSet set{"AXRow",       "AXCell",       "AXTable",       "AXOutline",
                           "AXList",      "AXBrowser",    "AXTabGroup",    "AXSheet",
                           "AXWebArea",   "AXMenu",       "AXMenuItem",    "AXGroup",
                           "AXScrollArea", "AXSplitGroup", "AXLayoutArea", "AXPopover",
                           "AXMenuBarItem", "AXMenuBar"};
  return set;
}

const WordSet& Roles::acting() {
  static const WordSet set{"AXPress", "AXPick", "AXIncrement", "AXDecrement", "AXConfirm", "AXOpen"};
  return set;
}

const WordSet& Roles::chromeSubroles() {
  static const WordSet set{"AXCloseButton", "AXMinimizeButton", "AXZoomButton",
                           "AXFullScreenButton", "AXToolbarButton"};
  return set;
}

const WordSet& Roles::canvas() {
  static const WordSet set{"AXGroup", "AXUnknown", "AXLayoutArea", "AXScrollArea", "AXSplitGroup"};
  return set;
}

}  // namespace adapter
