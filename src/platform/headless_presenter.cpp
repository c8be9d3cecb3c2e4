#include "platform/headless_presenter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/signals/stop_signals.h"

namespace dq {
namespace {

constexpr char kEscape[] = "\x1b";
constexpr char kSpace[] = " ";

bool holdsEscape(const Keyboard& keyboard) {
  return std::find(keyboard.keys.begin(), keyboard.keys.end(), kEscape) != keyboard.keys.end();
}

// Sleeps until the time passes, or until fd is readable (-1: none); a signal that
// interrupts the sleep does not shorten it.
void sleepOn(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, fd >= 0 ? 1 : 0, static_cast<int>(left) + 1);
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) return;
  }
}

// Empties the wake pipe, so that later sleeps sleep again.
void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

bool HeadlessPresenter::stopped() const {
  return signals_ != nullptr && signals_->received() != 0;
}

void HeadlessPresenter::waitForInput(Keyboard& keyboard, int timeoutMs) {
  if (timeoutMs < 0) {
    // Every message is acknowledged at once.
    keyboard.keys.emplace_back(kSpace);
    return;
  }
  if (timeoutMs == 0) return;  // only collecting what was typed: nothing is
  const int wakeFd = signals_ != nullptr ? signals_->wakeFd() : -1;
  if (!stopped()) sleepOn(wakeFd, timeoutMs);
  if (!stopped()) return;
  if (wakeFd >= 0) drain(wakeFd);
  // One Esc at a time: a completion wait takes it and ends; any other wait keeps its
  // length with the Esc still waiting.
  if (holdsEscape(keyboard)) {
    sleepOn(-1, timeoutMs);
  } else {
    keyboard.keys.emplace_back(kEscape);
  }
}

}  // namespace dq
