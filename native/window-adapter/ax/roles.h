// Fixed words of accessibility roles, subroles and actions shared by reading and input.
#pragma once

#include <string_view>
#include <unordered_set>

namespace adapter {

using WordSet = std::unordered_set<std::string_view>;

// Each set is built once, on first use, and read-only afterwards.
struct Roles {
  static const WordSet& controls();        // roles reported as controls (33)
  static const WordSet& text();            // text-entry roles (6)
  static const WordSet& numeric();         // numeric roles (4)
  static const WordSet& valued();          // roles whose AXValue is read (17)
  static const WordSet& opensMenu();       // roles that open a menu when pressed (4)
  static const WordSet& structural();      // containers that make up an anchor (18)
  static const WordSet& acting();          // action names that make a handler (6)
  static const WordSet& chromeSubroles();  // window chrome subroles (5)
  static const WordSet& canvas();          // roles that may hide drawn content (5)
};

}  // namespace adapter
