#pragma once
// A request that the program stop what it is doing (a stop signal, or a part of the
// program that cannot go on): made once, from a signal handler too, and seen by the
// program's waits, which sleep on its descriptor beside their own, so that a wait or a
// transfer under way ends within moments instead of at its own time limit.
#include <csignal>

namespace dq {

class Cancellation {
 public:
  // Makes the descriptor (a pipe); ok() is false when none could be made, and then only
  // the flag tells of a request.
  Cancellation();
  ~Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  bool ok() const { return pipe_[0] >= 0; }
  // Asks for the stop, with its reason (a signal's number, or a code of the caller's own
  // above 64); the first reason is kept. Safe in a signal handler.
  void request(int reason) noexcept;
  // The reason of the request, or 0 while none was made. It stays after withdraw().
  int reason() const noexcept { return reason_; }
  // A stop was asked for and the waits are still to end on it.
  bool active() const noexcept { return reason_ != 0 && withdrawn_ == 0; }
  // Readable while the request is active; -1 without a pipe. Nothing reads it but
  // withdraw(), so every wait that polls it sees the request.
  int fd() const noexcept { return pipe_[0]; }
  // The waits no longer end on the request (the device clear that follows a stop must
  // run to its end); a later request is not made either.
  void withdraw() noexcept;

 private:
  int pipe_[2] = {-1, -1};
  volatile std::sig_atomic_t reason_ = 0;
  volatile std::sig_atomic_t withdrawn_ = 0;
};

// Sleeps in the kernel for at most seconds, or until the request is active (null: none);
// false when it ended on the request.
bool sleepUnlessCancelled(const Cancellation* stop, double seconds);

}  // namespace dq
