/*
 * Lets a cancellation request interrupt a sleep. request stores a reason and writes a byte to a
 * pipe, and sleepUnlessCancelled polls the descriptor while it waits, checking the state again
 * after each wake-up.
 */
#include "platform/signals/cancellation.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/signals/signal_handlers.h"

namespace dq {

Cancellation::Cancellation() {
  makeWakePipe(pipe_);
}

Cancellation::~Cancellation() {
  if (pipe_[0] >= 0) ::close(pipe_[0]);
  if (pipe_[1] >= 0) ::close(pipe_[1]);
}

void Cancellation::request(int reason) noexcept {
  // The first reason stands; later requests, a zero reason and requests after withdraw are
  // ignored.
  if (reason_ != 0 || withdrawn_ != 0 || reason == 0) return;
  reason_ = reason;
  wakePipe(pipe_[1], 'S');
}

void Cancellation::withdraw() noexcept {
  // Set before draining, so that a request arriving meanwhile adds no new byte.
  withdrawn_ = 1;
  if (pipe_[0] < 0) return;
  char bytes[16];
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
}

bool sleepUnlessCancelled(const Cancellation* stop, double seconds) {
  using Clock = std::chrono::steady_clock;
  if (stop != nullptr && stop->active()) return false;
  // Written this way round so that NaN also returns at once.
  if (!(seconds > 0)) return true;
  // The cap of 1e9 seconds keeps the conversion to clock ticks from overflowing.
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(std::min(seconds, 1e9)));
  const int fd = stop != nullptr ? stop->fd() : -1;
  for (;;) {
    if (stop != nullptr && stop->active()) return false;
    // Recomputed each round, so an interrupted wait resumes with only the time left.
    const auto left = end - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    // Without a descriptor ppoll gets zero entries and serves as a plain timed sleep.
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::ppoll(&entry, fd >= 0 ? 1 : 0, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return true;
  }
}

}  // namespace dq
