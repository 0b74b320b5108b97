// A pipe whose reading end wakes a poll: both ends non-blocking (a handler or a busy thread never
// waits on it) and closed on exec (no program started later inherits them).
#pragma once

namespace native {

// Opens the pipe into `fds` (read end first); false, with both left -1, when it cannot.
bool openSelfPipe(int fds[2]);
// Closes both ends that are open and sets them to -1.
void closeSelfPipe(int fds[2]);

}  // namespace native
