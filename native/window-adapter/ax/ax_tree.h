// The live source of element facts: reads each element in a few batched messages,
// secure text fields no further than their shape, and more only where the caller
// needs it (settable flags for an input, a related label for a label-less control).
// Every message obeys the current thread's budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/ax/fetch.h"

namespace adapter {

class AXTree {
 public:
  bool forDelivery = false;  // read what an input needs: the settable flags; no label work
  bool forMasking = false;   // read only shapes, enough to mask secure fields
  std::optional<Element> labelRoot;  // related labels come from inside it; none without it

  // Role, subrole and frame only.
  Fetch<Facts> shape(const Element& element) const;
  Fetch<Facts> facts(const Element& element) const;
  // The first page of "AXChildren".
  Fetch<Nodes> children(const Element& element, std::int64_t limit) const;
  // "AXRole" as text; absent on every failure.
  std::optional<std::string> role(const Element& element) const;

  // The shape, with the index of a row.
  Fetch<Facts> recordingShape(const Element& element) const;
  Fetch<Nodes> page(const Element& element, std::int64_t start, std::int64_t limit) const;
  // The fuller facts of a recorded node, read on the recording's own queue: begins this
  // thread's budget up to `deadline`, reading through secure input. A node whose role
  // or subrole changed since its shape was recorded is gone.
  Fetch<Facts> recordingFacts(const Element& element, const Facts& shape, double deadline) const;

 private:
  std::optional<std::string> relatedLabel(const Element& element) const;
};

}  // namespace adapter
