#pragma once
// The simulated DQ2270 behind a Prologix-style GPIB adapter: the GPIB-ETHERNET variant on
// a TCP port (one client at a time, the next one taken when the last closes, or when it has
// been idle for 10 s while another waits) or the GPIB-USB variant on a
// pseudo-terminal. The adapter understands the "++" controller
// commands, escapes with ESC, appends the ++eos terminator to data lines, and reads with
// an inter-byte timeout (read_tmo_ms) after which it goes silent, as the real one does.
#include <memory>
#include <string>

#include "sim/scenario.h"
#include "sim/sim_instrument.h"

namespace dq {

enum class PrologixVariant { ethernet, usb };

// A TCP client that sends nothing and reads nothing for this long is let go when another
// client waits.
inline constexpr int kPrologixIdleSeconds = 10;

// The adapter's own settings (the "++" commands set and query them).
struct PrologixSettings {
  int mode = 1;              // 1 controller, 0 device
  int primaryAddress = 0;    // ++addr PAD
  int secondaryAddress = 0;  // ++addr PAD SAD: 96..126, 0 for none
  bool autoRead = false;     // ++auto: read after every data line
  bool eoi = true;           // ++eoi: EOI with the last byte sent
  int eos = 0;               // ++eos: 0 CR LF, 1 CR, 2 LF, 3 none
  bool eotEnable = false;    // ++eot_enable
  int eotChar = 0;           // ++eot_char
  int readTimeoutMs = 500;   // ++read_tmo_ms, 1..3000
};

// The first line ++ver answers.
std::string prologixVersionText(PrologixVariant variant);

class PrologixServer {
 public:
  PrologixServer(const SimScenario& scenario, PrologixVariant variant);
  ~PrologixServer();
  PrologixServer(const PrologixServer&) = delete;
  PrologixServer& operator=(const PrologixServer&) = delete;

  // Listens on HOST:PORT (port 0 takes any free port). False with a reason on failure.
  bool listenTcp(const std::string& host, int port, std::string& errorText);
  int boundPort() const;
  // Opens a pseudo-terminal to serve; its path is ptyPath().
  bool openPty(std::string& errorText);
  const std::string& ptyPath() const;

  // Serves until requestStop(). Returns false (with a reason) on a failure of its own.
  bool run(std::string& errorText);
  // Ends run() soon; safe to call from a signal handler or another thread.
  void requestStop();

  // The simulated instrument behind the adapter (for tests, only while run() is not
  // running or from the thread that runs it).
  SimInstrument& instrument();
  const PrologixSettings& settings() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace dq
