// The standard descriptors at start. A program started with descriptor 0, 1
// or 2 closed would hand that number to the first descriptor it opens (an
// eventfd, a socket) and then read its own wake-ups as input or write answers
// into a socket: every program calls this first, so that 0 to 2 are always
// taken and a closed one reads as end of input or swallows what is written.
//
//   int main() { std_descriptors::open_closed_on_null(); ... }
#pragma once

namespace std_descriptors {

// Opens /dev/null on each of descriptors 0 to 2 that is closed (read-only
// for 0, write-only for 1 and 2); open ones are left as they are.
void open_closed_on_null();

}  // namespace std_descriptors
