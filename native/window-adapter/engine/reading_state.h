// What the reading service keeps between requests.
#pragma once

namespace adapter {

struct ReadingState {};

}  // namespace adapter
