// What the recognition service keeps between requests.
#pragma once

namespace adapter {

struct RecognitionState {};

}  // namespace adapter
