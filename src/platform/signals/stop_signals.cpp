#include "platform/signals/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace dq {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction gPrevious[std::size(kStopSignals)];
bool gKept[std::size(kStopSignals)];
volatile sig_atomic_t gReceived = 0;
volatile sig_atomic_t gInstalled = 0;
int gWakePipe[2] = {-1, -1};

void onStopSignal(int sig) {
  const int savedErrno = errno;
  if (gReceived == 0) gReceived = sig;
  if (gWakePipe[1] >= 0) {
    const char byte = 'S';
    const ssize_t ignored = ::write(gWakePipe[1], &byte, 1);
    (void)ignored;  // a full pipe already wakes the reader
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
  if (gInstalled != 0) return;
  if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWakePipe[0] = gWakePipe[1] = -1;
    return;
  }
  gReceived = 0;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // The transfer in progress goes on to its end (SA_RESTART); the handler then gives way
  // to the default action, so that a second signal ends the program at once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    gKept[i] = false;
    if (::sigaction(kStopSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    if (!(gPrevious[i].sa_flags & SA_SIGINFO) && gPrevious[i].sa_handler == SIG_IGN) continue;
    gKept[i] = ::sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
  gInstalled = 1;
  installed_ = true;
}

StopSignals::~StopSignals() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (gKept[i]) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
  }
  ::close(gWakePipe[0]);
  ::close(gWakePipe[1]);
  gWakePipe[0] = gWakePipe[1] = -1;
  gInstalled = 0;
}

int StopSignals::wakeFd() const {
  return gWakePipe[0];
}

int StopSignals::received() const {
  return gReceived;
}

}  // namespace dq
