#pragma once
// Gives the terminal back on every way the program can end: signal handlers that restore
// its modes and screen and then let the signal end the program as it would have, and a
// self-pipe that wakes the presenter's poll on a resize or after a stop and continue.
//
// Every signal whose default action ends the program is handled so; a SIGPIPE or SIGXFSZ
// that the program's own write raised only makes that write fail. Everything a handler
// needs (the bytes to write, the saved modes) is prepared beforehand in static storage;
// handlers call only async-signal-safe functions (write, tcsetattr, sigaction,
// sigprocmask, raise, getpid). One TerminalSignals exists at a time.
#include <termios.h>

#include <string_view>

namespace dq {

// What a byte read from the wake pipe means.
inline constexpr char kWakeResize = 'W';
inline constexpr char kWakeContinued = 'C';

class TerminalSignals {
 public:
  // Installs the handlers (keeping the previous ones) and the wake pipe. On failure
  // (another instance exists, no pipe) ok() is false.
  TerminalSignals();
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  bool ok() const { return installed_; }
  int wakeFd() const;

  // From now on a signal restores fd: writes restoreBytes and sets the saved modes. After a
  // stop and continue it sets raw again and writes enterBytes. Lengths up to 512 bytes.
  void arm(int fd, const termios& saved, const termios& raw, std::string_view restoreBytes,
           std::string_view enterBytes);
  // The terminal is not ours now (a shell runs, or it was restored): handlers leave it alone.
  void disarm();
  // Restores now, as a handler would (for the normal end), and disarms.
  void restoreNow();

 private:
  bool installed_ = false;
};

}  // namespace dq
