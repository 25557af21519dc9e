// Descriptors 0 to 2 closed at start would be taken by the next open() or pipe()
// (and then written to or read from as if they were standard streams): opens
// /dev/null on each one that is closed. Call it first of all.
#pragma once

namespace platform {

void openNullOnClosedStandardDescriptors();

}  // namespace platform
