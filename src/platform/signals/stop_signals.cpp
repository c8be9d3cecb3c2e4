#include "platform/signals/stop_signals.h"

#include <signal.h>

#include <iterator>

#include "platform/signals/cancellation.h"
#include "platform/signals/signal_handlers.h"

namespace dq {
namespace {

// A dropped terminal or SSH session (SIGHUP) stops a command as SIGTERM does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kStopSignals)];
bool gKept[std::size(kStopSignals)];
Cancellation* volatile gStop = nullptr;

void onStopSignal(int sig) {
  if (Cancellation* stop = gStop) stop->request(sig);
}

}  // namespace

StopSignals::StopSignals(Cancellation& stop) {
  if (gStop != nullptr) return;
  gStop = &stop;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A call that the stop does not end goes on (SA_RESTART); the handler then gives way
  // to the default action, so that a second signal ends the program at once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    gKept[i] = installUnlessIgnored(kStopSignals[i], action, &gPrevious[i]);
  }
  installed_ = true;
}

StopSignals::~StopSignals() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (gKept[i]) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
  }
  gStop = nullptr;
}

}  // namespace dq
