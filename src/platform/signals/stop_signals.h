#pragma once
// SIGINT and SIGTERM for a program without a screen (the commands for scripts): the first
// one is only noted, and wakes the program's sleeping waits through a pipe, so that the
// program can let its transfer end, clear the device and exit as the signal asks (128 +
// its number); a second one ends the program at once, as the signal would have. A signal
// the program was started to ignore stays ignored. One StopSignals exists at a time.
namespace dq {

class StopSignals {
 public:
  // Installs the handlers (keeping the previous ones) and the wake pipe; ok() is false
  // when another instance exists or no pipe could be made.
  StopSignals();
  ~StopSignals();  // puts the previous handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool ok() const { return installed_; }
  // Readable once a stop signal has come; a poll on it ends a sleep early.
  int wakeFd() const;
  // The signal that asked the program to stop, or 0.
  int received() const;

 private:
  bool installed_ = false;
};

}  // namespace dq
