// The input service: delivery, take and put-back, point and click.
#include "native/window-adapter/engine/adapter.h"

namespace adapter {

void Adapter::deliver(std::uint64_t id, const Delivery& delivery) {
  // Refused before the rule, deadline or trust are looked at.
  if (delivery.dialog) {
    send_(Message::delivered(id, Report::refusedFor(Reason::unsupported)));
    return;
  }
  if (delivery.foreground && !input_.saved) {
    send_(Message::delivered(id, Report::refusedFor(Reason::memberActive)));
    return;
  }
  if (!ready(id)) return;
  unavailable(id);
}

void Adapter::take(std::uint64_t id, const TakeRequest&) {
  if (!ready(id)) return;
  unavailable(id);
}

void Adapter::putBack(std::uint64_t id, const PutBackRequest&) {
  // Answered whatever the rule, deadline or trust. Without a take there is
  // nothing to put back. Restoring a take is not served yet: such a put-back
  // could not run, and it ends the take all the same.
  std::vector<PutBackFailure> failed;
  if (input_.saved) {
    input_.saved.reset();
    failed.push_back(PutBackFailure::unconfirmed);
  }
  send_(Message::putBackDone(id, failed));
}

void Adapter::point(std::uint64_t id, const PointerRequest&) {
  if (!ready(id)) return;
  unavailable(id);
}

void Adapter::click(std::uint64_t id, const PointerRequest&) {
  if (!ready(id)) return;
  unavailable(id);
}

}  // namespace adapter
