#include "platform/signals/temporary_file_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <span>

#include "platform/signals/ending_signals.h"

namespace dq {
namespace {

// Files guarded at once (one replacement at a time is the rule; a few threads may write).
constexpr int kSlots = 8;
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
Slot slots[kSlots];

constexpr std::size_t kMostSignals = 96;
int handledSignals[kMostSignals];
std::size_t handledCount = 0;
struct sigaction previousActions[kMostSignals];
volatile std::sig_atomic_t installed[kMostSignals];

void removeGuardedFiles() {
  for (Slot& slot : slots) {
    int armed = kArmed;
    if (slot.state.compare_exchange_strong(armed, kFilling)) {
      ::unlinkat(slot.folder, slot.name, 0);
      slot.state.store(kFree);
    }
  }
}

void onEndingSignal(int signalNumber, siginfo_t* info, void*) {
  // The program's own write to a full pipe or beyond the file-size limit: that write fails
  // with its error, which the writer reports; its temporary file goes as usual then.
  if (isFromOwnWrite(signalNumber, info)) return;
  const int savedErrno = errno;
  removeGuardedFiles();
  for (std::size_t i = 0; i < handledCount; ++i) {
    if (handledSignals[i] == signalNumber && installed[i] != 0) {
      ::sigaction(signalNumber, &previousActions[i], nullptr);
      installed[i] = 0;
    }
  }
  // Every signal but a hardware fault is raised again: it stays pending while this
  // handler runs and then reaches the previous action (a hang-up from the kernel too). A
  // hardware fault comes again by itself when the faulting instruction runs again.
  if (!isHardwareFault(signalNumber, info)) ::raise(signalNumber);
  errno = savedErrno;
}

bool isOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onEndingSignal;
}

// Puts the handler on every ending signal whose action is not it already, keeping that
// action to go on to. A signal the program was started with ignored stays ignored.
void installHandlers() {
  const std::span<const int> signals = endingSignals();
  struct sigaction action {};
  action.sa_sigaction = onEndingSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (handledCount == 0) {
    for (int sig : signals) {
      if (handledCount < kMostSignals) handledSignals[handledCount++] = sig;
    }
  }
  for (std::size_t i = 0; i < handledCount; ++i) {
    struct sigaction current {};
    if (::sigaction(handledSignals[i], nullptr, &current) != 0 || isOurs(current)) continue;
    installed[i] = 0;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    previousActions[i] = current;
    if (::sigaction(handledSignals[i], &action, nullptr) == 0) installed[i] = 1;
  }
}

// The handlers stay from one guard to the next. A part of the program that puts its own
// action on the signals that end it (the terminal, a command's stop) does so on SIGINT,
// SIGTERM or SIGHUP among others: only when one of those is no longer ours are the
// handlers put in place again, so that a guard costs a few calls, not one per signal.
void ensureHandlers() {
  static std::mutex lock;
  static bool installedOnce = false;
  const std::lock_guard<std::mutex> hold(lock);
  bool current = installedOnce;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action {};
    if (!current) break;
    if (::sigaction(sig, nullptr, &action) == 0 && !isOurs(action)) {
      const bool ignored = !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
      if (!ignored) current = false;
    }
  }
  if (current) return;
  installHandlers();
  installedOnce = true;
}

}  // namespace

int guardTemporaryFile(int folder, const char* name) {
  const std::size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  ensureHandlers();
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!slots[i].state.compare_exchange_strong(free, kFilling)) continue;
    slots[i].folder = folder;
    std::memcpy(slots[i].name, name, length + 1);
    slots[i].state.store(kArmed);
    return i;
  }
  return -1;
}

void releaseTemporaryFile(int guard) {
  if (guard < 0 || guard >= kSlots) return;
  Slot& slot = slots[guard];
  // A signal handler that is removing the file right now finishes first.
  for (;;) {
    int armed = kArmed;
    if (slot.state.compare_exchange_strong(armed, kFree) || armed == kFree) return;
  }
}

}  // namespace dq
