#pragma once
// SIGINT, SIGTERM and SIGHUP for a program without a screen (the commands for scripts):
// the first one asks the program to stop (its cancellation, which wakes the program's
// waits and ends a transfer under way), so that the program can clear the device and exit
// as the signal asks (128 + its number); a second one ends the program at once, as the
// signal would have. A signal the program was started to ignore (nohup) stays ignored.
// One StopSignals exists at a time.
namespace dq {

class Cancellation;

class StopSignals {
 public:
  // Installs the handlers (keeping the previous ones), which request the stop; ok() is
  // false when another instance exists.
  explicit StopSignals(Cancellation& stop);
  ~StopSignals();  // puts the previous handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool ok() const { return installed_; }

 private:
  bool installed_ = false;
};

}  // namespace dq
