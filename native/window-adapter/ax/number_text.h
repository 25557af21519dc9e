// The text form of a number wherever a numeric value is shown.
#pragma once

#include <optional>
#include <string>

namespace adapter {

// Absent for NaN and infinities; whole numbers below 1e15 in size as plain integer
// digits (so -0.0 gives "0"); anything else as the shortest text that reads back
// to the same double.
std::optional<std::string> numberText(double value);

}  // namespace adapter
