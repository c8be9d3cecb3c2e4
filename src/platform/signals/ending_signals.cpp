/*
 * Tells a handler why a signal came, from its number and siginfo alone, so that it can return, let
 * a fault recur or end the program. The list of ending signals is built once and shared as a span;
 * the handler here is put only over a default action.
 */
#include "platform/signals/ending_signals.h"

#include <unistd.h>

#include <vector>

namespace dq {
namespace {

std::vector<int> makeEndingSignals() {
  std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                           SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                           SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                           SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
  // In glibc these bounds are run-time values, so the real-time signals cannot stand in the list
  // above.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
  return list;
}

void endUnlessOwnWrite(int signalNumber, siginfo_t* info, void*) {
  if (isFromOwnWrite(signalNumber, info)) return;
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // pending until this handler returns, then ends the program
}

}  // namespace

std::span<const int> endingSignals() {
  static const std::vector<int> list = makeEndingSignals();
  return list;
}

bool isHardwareFault(int signalNumber, const siginfo_t* info) {
  const bool faultKind = signalNumber == SIGSEGV || signalNumber == SIGBUS ||
                         signalNumber == SIGFPE || signalNumber == SIGILL ||
                         signalNumber == SIGTRAP;
  // A SIGSEGV sent with kill() carries SI_USER (0) and one from raise() SI_TKILL (-6): neither is
  // above 0, so neither counts as a fault.
  return faultKind && info != nullptr && info->si_code > 0;
}

bool isFromOwnWrite(int signalNumber, const siginfo_t* info) {
  // The kernel sends these as if by kill() from the writing process itself.
  return (signalNumber == SIGPIPE || signalNumber == SIGXFSZ) && info != nullptr &&
         info->si_code == SI_USER && info->si_pid == ::getpid();
}

void keepOwnWriteSignalsFromEnding() {
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL) continue;
    // Our own handler passes this test, so a second call just installs it again; any other one
    // stays.
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != endUnlessOwnWrite) continue;
    struct sigaction action {};
    action.sa_sigaction = endUnlessOwnWrite;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace dq
