#pragma once
// The simulated DQ2270 behind a Prologix-style GPIB adapter (sim/prologix_adapter.h), served
// as the GPIB-ETHERNET variant on a TCP port or the GPIB-USB variant on a pseudo-terminal.
// One TCP client is served at a time, as by a real adapter (a query and its "++read" never
// interleave with another client's); a client is idle once no request of its own has been
// carried out for kPrologixIdleSeconds (blank lines do not count), and then the first
// waiting client that has sent a request is served instead, the idle one being closed.
// Waiting clients that have sent nothing hold no one up.
#include <memory>
#include <string>

#include "sim/prologix_adapter.h"
#include "sim/scenario.h"
#include "sim/sim_instrument.h"

namespace dq {

// A served client whose requests stopped this long ago gives way to a waiting one.
inline constexpr int kPrologixIdleSeconds = 2;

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
