/*
 * Wraps the pipe and sigaction calls that handlers are set up with; the pipe does not block, so a
 * wake-up cannot hang a handler.
 */
#include "platform/signals/signal_handlers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dq {

bool makeWakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) return true;
  fds[0] = fds[1] = -1;
  return false;
}

void wakePipe(int writeFd, char byte) noexcept {
  if (writeFd < 0) return;
  // On a full pipe write sets EAGAIN, which the interrupted code must not find in its errno.
  const int savedErrno = errno;
  const ssize_t ignored = ::write(writeFd, &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

bool isIgnored(const struct sigaction& disposition) {
  return !(disposition.sa_flags & SA_SIGINFO) && disposition.sa_handler == SIG_IGN;
}

bool installUnlessIgnored(int sig, const struct sigaction& action, struct sigaction* previous) {
  struct sigaction before {};
  if (::sigaction(sig, nullptr, &before) != 0) return false;
  if (previous != nullptr) *previous = before;
  if (isIgnored(before)) return false;
  return ::sigaction(sig, &action, nullptr) == 0;
}

}  // namespace dq
