// The self-pipe's opening and closing.
#include "backends/native/self_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace native {

bool openSelfPipe(int fds[2]) {
  if (pipe(fds) != 0) {
    fds[0] = fds[1] = -1;
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    // The current status flags are read first, since F_SETFL would otherwise replace them.
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void closeSelfPipe(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) ::close(fds[i]);
    // At -1 a second call skips this end instead of closing a descriptor that has since reused its
    // number.
    fds[i] = -1;
  }
}

}  // namespace native
