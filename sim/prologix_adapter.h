#pragma once
// The Prologix-style GPIB adapter in front of the simulated DQ2270, as the server's clients
// meet it: it understands the "++" controller commands, undoes ESC escapes, appends the
// ++eos terminator to data lines, and reads with an inter-byte timeout (read_tmo_ms) after
// which it goes silent, as the real one does. The connection it answers on is the
// server's (sim/prologix_server.h).
#include <memory>
#include <string>
#include <string_view>

#include "sim/sim_clock.h"
#include "sim/sim_instrument.h"

namespace dq {

enum class PrologixVariant { ethernet, usb };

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

// The connection the adapter answers on.
class AdapterConnection {
 public:
  virtual ~AdapterConnection() = default;
  // Sends bytes to the client, waiting while it takes none; false once the client is
  // gone or the server stops.
  virtual bool send(std::string_view bytes) = 0;
  // Sleeps until the clock reaches `when`, waking early only to stop; false when stopping.
  virtual bool waitUntil(double when) = 0;
};

class PrologixAdapter {
 public:
  PrologixAdapter(SimInstrument& instrument, SimClock& clock, PrologixVariant variant);
  ~PrologixAdapter();
  PrologixAdapter(const PrologixAdapter&) = delete;
  PrologixAdapter& operator=(const PrologixAdapter&) = delete;

  // A new connection: the line of the last one is forgotten, the bus link set up again.
  void connect();
  // Carries out what the client sent, answering on `connection`. Returns how many
  // requests (lines with more than blanks) were carried out.
  int feed(std::string_view bytes, AdapterConnection& connection);
  // The link-drop fault happened: the server closes the connection.
  bool dropped() const;
  // Forgets the line being assembled, and the memory it held.
  void resetLine();
  const PrologixSettings& settings() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace dq
