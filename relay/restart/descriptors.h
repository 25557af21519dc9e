// Keeping this process's descriptors out of the programs it starts.
#pragma once

namespace restart {

// Marks every descriptor above 2 close-on-exec: the relay's own are already,
// but one inherited from whoever started the relay may not be, and it must
// reach neither a probe child nor the image that replaces this one.
void close_on_exec_above_stderr();

}  // namespace restart
