#include "platform/signals/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/signals/ending_signals.h"
#include "platform/signals/signal_handlers.h"

namespace dq {
namespace {

constexpr std::size_t kMaxBytes = 512;

// The handlers' view of the terminal. Written only while armed == 0.
struct RestoreData {
  int fd = -1;
  termios saved{};
  termios raw{};
  char restoreBytes[kMaxBytes]{};
  std::size_t restoreLength = 0;
  char enterBytes[kMaxBytes]{};
  std::size_t enterLength = 0;
};

RestoreData gData;
volatile sig_atomic_t gArmed = 0;
volatile sig_atomic_t gInstalled = 0;
int gWakePipe[2] = {-1, -1};

// Signals that end the program (restore, then die by the same signal): every signal
// whose default action ends it (endingSignals()). Then the ones handled otherwise.
constexpr int kOtherSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};
constexpr int kMaxHandled = 96;
struct sigaction gPrevious[kMaxHandled];

// Crash signals get the restore even when the program was started with them ignored: the
// kernel ends it by a fault signal regardless.
bool isCrashSignal(int sig) {
  return sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
         sig == SIGTRAP || sig == SIGSYS;
}

void writeAllFromHandler(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void restoreFromHandler() {
  if (!gArmed) return;
  gArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writeAllFromHandler(gData.fd, gData.restoreBytes, gData.restoreLength);
  ::tcsetattr(gData.fd, TCSANOW, &gData.saved);
}

void wake(char what) {
  wakePipe(gWakePipe[1], what);
}

void reraise(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void onEndingSignal(int sig, siginfo_t* info, void*) {
  // A write of the program's own to a pipe no one reads, or beyond the file-size limit:
  // the write fails with its error instead, and the program goes on.
  if (isFromOwnWrite(sig, info)) return;
  const int savedErrno = errno;
  restoreFromHandler();
  reraise(sig);  // does not come back for these signals with their default action
  errno = savedErrno;
}

void installHandler(int sig, void (*handler)(int), struct sigaction* previous);
// Signals the program was started to ignore (nohup, a background job) stay ignored, but
// for the crash signals, which end it regardless and so get the restore.
void installEndingHandler(int sig, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_sigaction = onEndingSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (isCrashSignal(sig)) {
    ::sigaction(sig, &action, previous);
  } else {
    installUnlessIgnored(sig, action, previous);
  }
}

void onStop(int sig) {
  const int savedErrno = errno;
  const bool wasArmed = gArmed;
  restoreFromHandler();
  reraise(sig);  // stops here until continued
  installHandler(sig, onStop, nullptr);
  if (wasArmed) {
    ::tcsetattr(gData.fd, TCSANOW, &gData.raw);
    writeAllFromHandler(gData.fd, gData.enterBytes, gData.enterLength);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gArmed = 1;
  }
  wake(kWakeContinued);
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  wake(kWakeResize);
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  wake(kWakeContinued);
  errno = savedErrno;
}

void installHandler(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Resize and continue must not cut short the program's own system calls.
  action.sa_flags = (sig == SIGWINCH || sig == SIGCONT) ? SA_RESTART : 0;
  if (previous == nullptr) {
    ::sigaction(sig, &action, nullptr);
  } else {
    installUnlessIgnored(sig, action, previous);
  }
}

void restoreAtExit() {
  restoreFromHandler();
}

}  // namespace

TerminalSignals::TerminalSignals() {
  if (gInstalled) return;
  if (!makeWakePipe(gWakePipe)) return;
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    // A call of exit() skips the presenter's destructor; this still restores.
    std::atexit(restoreAtExit);
    atExitRegistered = true;
  }
  const std::span<const int> ending = endingSignals();
  if (ending.size() + std::size(kOtherSignals) > kMaxHandled) return;
  int k = 0;
  for (int sig : ending) installEndingHandler(sig, &gPrevious[k++]);
  installHandler(SIGWINCH, onResize, &gPrevious[k++]);
  installHandler(SIGCONT, onContinue, &gPrevious[k++]);
  installHandler(SIGTSTP, onStop, &gPrevious[k++]);
  gInstalled = 1;
  installed_ = true;
}

TerminalSignals::~TerminalSignals() {
  if (!installed_) return;
  restoreNow();
  int k = 0;
  for (int sig : endingSignals()) ::sigaction(sig, &gPrevious[k++], nullptr);
  for (int sig : kOtherSignals) ::sigaction(sig, &gPrevious[k++], nullptr);
  ::close(gWakePipe[0]);
  ::close(gWakePipe[1]);
  gWakePipe[0] = gWakePipe[1] = -1;
  gInstalled = 0;
}

int TerminalSignals::wakeFd() const {
  return gWakePipe[0];
}

void TerminalSignals::arm(int fd, const termios& saved, const termios& raw,
                          std::string_view restoreBytes, std::string_view enterBytes) {
  gArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gData.fd = fd;
  gData.saved = saved;
  gData.raw = raw;
  gData.restoreLength = std::min(restoreBytes.size(), kMaxBytes);
  std::memcpy(gData.restoreBytes, restoreBytes.data(), gData.restoreLength);
  gData.enterLength = std::min(enterBytes.size(), kMaxBytes);
  std::memcpy(gData.enterBytes, enterBytes.data(), gData.enterLength);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gArmed = installed_ ? 1 : 0;
}

void TerminalSignals::disarm() {
  gArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void TerminalSignals::restoreNow() {
  restoreFromHandler();
}

}  // namespace dq
