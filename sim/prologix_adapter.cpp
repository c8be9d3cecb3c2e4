/*
 * Turns a client's byte stream into adapter commands and instrument traffic, one line at a time.
 * Bytes go from feed() through feedBytes() and append() into a line; lineDone() then hands it to
 * commandLine() or dataLine(), which may read from the instrument and answer on the connection.
 * The line and its escape state outlive a call, so input may be split at any byte. Two flags stop
 * the work early: gone_ for a lost client or a stopping server, dropped_ for a spent link
 * allowance. After a drop, connect() must come before feed() does anything again.
 */
#include "sim/prologix_adapter.h"
#include "platform/text/whole_field.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dq {
namespace {

constexpr char kEsc = 0x1B;
// A line longer than this is thrown away (the adapter's buffer is full).
constexpr std::size_t kMaxLineBytes = 1 << 20;

// What ends a read besides the inter-byte timeout: nothing, the end of a message, or a given byte.
enum class ReadUntil { timeout, eoi, character };

std::optional<int> parseInt(std::string_view s) {
  return parseWholeField<int>(s);
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::string prologixVersionText(PrologixVariant variant) {
  return variant == PrologixVariant::ethernet
             ? "Prologix GPIB-ETHERNET Controller version 01.06.06.00"
             : "Prologix GPIB-USB Controller version 6.107";
}

struct PrologixAdapter::State {
  // The instrument and the clock are borrowed and must outlive the adapter.
  SimInstrument& instrument_;
  SimClock& clock_;
  PrologixVariant variant_;
  PrologixSettings settings_;
  PrologixSettings saved_;  // what ++rst goes back to
  // While true, each accepted change of a setting is copied to saved_ at once, so ++rst has
  // nothing to undo.
  bool saveConfig_ = true;

  AdapterConnection* connection_ = nullptr;  // while feed() runs
  bool gone_ = false;                        // the client went away or the server stops
  bool dropped_ = false;                     // the link-drop fault closed the connection
  int requests_ = 0;
  // The line being assembled from the client's bytes.
  std::string line_;
  int leadingPlus_ = 0;  // unescaped '+' bytes at the start of the line (up to 2)
  bool escaped_ = false;
  bool lineTooLong_ = false;

  State(SimInstrument& instrument, SimClock& clock, PrologixVariant variant)
      : instrument_(instrument), clock_(clock), variant_(variant) {}

  // Once gone_ is set the connection is not called again, so callers may go on to further replies
  // without harm.
  bool send(std::string_view bytes) {
    if (gone_ || !connection_->send(bytes)) gone_ = true;
    return !gone_;
  }
  void reply(const std::string& text) { send(text + "\r\n"); }
  bool wait(double when) {
    if (!gone_ && !connection_->waitUntil(when)) gone_ = true;
    return !gone_;
  }

  // The link-drop fault: the connection closes once the bus has carried its bytes.
  void dropLink() {
    simDropLink(instrument_);
    dropped_ = true;
  }

  std::optional<int> unitAt(int pad, int sad) const { return simUnitAt(instrument_, pad, sad); }

  void changed() {
    if (saveConfig_) saved_ = settings_;
  }

  // ---- reading from the instrument ----

  void readFromDevice(ReadUntil until, int character) {
    // With no unit at the address, ready stays empty below, and the read waits one timeout and
    // ends without an answer.
    const std::optional<int> unit = unitAt(settings_.primaryAddress, settings_.secondaryAddress);
    const double timeout = settings_.readTimeoutMs / 1000.0;
    // Counting from now gives the first byte the same timeout as each later gap.
    double lastByte = clock_.now();
    char chunk[1024];
    for (;;) {
      if (gone_) return;
      std::optional<double> ready;
      if (unit) ready = simOutputReadyAt(instrument_, *unit);
      const double now = clock_.now();
      if (ready && *ready <= now) {
        // One byte at a time, so that what follows the wanted character stays in the instrument
        // for the next read.
        std::size_t want = until == ReadUntil::character ? 1 : sizeof chunk;
        const std::int64_t left = simLinkBytesLeft(instrument_);
        const bool limited = left < static_cast<std::int64_t>(want);
        // The read is cut to what the link may still carry: with 10 bytes left, a 1024-byte chunk
        // asks for 10. With none left it asks for 0, and the link drops below.
        if (limited) want = static_cast<std::size_t>(left);
        const SimTalk talk = simTalk(instrument_, *unit, std::span<char>(chunk, want));
        simCarryLinkBytes(instrument_, static_cast<std::int64_t>(talk.count));
        std::string out(chunk, talk.count);
        // The extra character goes to the client only; talk.count, which is charged to the link,
        // leaves it out.
        if (talk.end && settings_.eotEnable) out += static_cast<char>(settings_.eotChar);
        if (!send(out)) return;
        // Taken after the send, so time spent waiting for a slow client does not count as silence
        // of the instrument.
        lastByte = clock_.now();
        // A message that ends within the allowance is complete, so the link stays up until
        // something more has to cross it.
        if (limited && !talk.end) {
          dropLink();
          return;
        }
        if (until == ReadUntil::eoi && talk.end) return;
        // The cast to unsigned char makes bytes above 127 match: 0xFF would be -1 in a signed char
        // but is asked for as 255.
        if (until == ReadUntil::character && talk.count == 1 &&
            static_cast<unsigned char>(chunk[0]) == static_cast<unsigned>(character)) {
          return;
        }
        // A message that ends without the wanted character ends the read too; only
        // ReadUntil::timeout reads on past an end.
        if (until == ReadUntil::character && talk.end) return;
        continue;
      }
      const double deadline = lastByte + timeout;
      // Sleeps only if the next output comes in time. With the last byte at 2.0 s and a 0.5 s
      // timeout, output due at 2.3 s is waited for; output due at 2.6 s is not, and the read ends
      // at 2.5 s.
      if (ready && *ready <= deadline) {
        if (!wait(*ready)) return;
        continue;
      }
      wait(deadline);
      return;  // the inter-byte timeout: the adapter goes silent
    }
  }

  void serialPoll(int pad, int sad) {
    const std::optional<int> unit = unitAt(pad, sad);
    if (!unit) {
      // An empty address costs the client a full read timeout and brings no reply.
      wait(clock_.now() + settings_.readTimeoutMs / 1000.0);
      return;
    }
    // The status byte crosses the bus as one byte, so it needs one byte of the allowance.
    if (simLinkBytesLeft(instrument_) < 1) {
      dropLink();
      return;
    }
    simCarryLinkBytes(instrument_, 1);
    reply(std::to_string(simSerialPoll(instrument_, *unit)));
  }

  // ---- lines from the client ----

  void dataLine(const std::string& data) {
    if (settings_.mode != 1) return;
    std::string bytes = data;
    static const char* const terminators[] = {"\r\n", "\r", "\n", ""};
    // The terminator counts as data on the link: with eos 0, "*IDN?" becomes 7 bytes. The clamp
    // keeps the index inside the table.
    bytes += terminators[std::clamp(settings_.eos, 0, 3)];
    if (const auto unit = unitAt(settings_.primaryAddress, settings_.secondaryAddress)) {
      const std::int64_t left = simLinkBytesLeft(instrument_);
      if (left < static_cast<std::int64_t>(bytes.size())) {
        // Only the part that fits is delivered, and with false in place of the EOI setting because
        // its real last byte never arrives: with 4 bytes left, "*IDN?" arrives as "*IDN".
        simReceive(instrument_, *unit,
                   std::string_view(bytes).substr(0, static_cast<std::size_t>(left)), false);
        simCarryLinkBytes(instrument_, left);
        dropLink();
        return;
      }
      simReceive(instrument_, *unit, bytes, settings_.eoi);
      simCarryLinkBytes(instrument_, static_cast<std::int64_t>(bytes.size()));
    }
    // Runs even when no unit took the data; the read then waits out its timeout.
    if (settings_.autoRead) readFromDevice(ReadUntil::eoi, 0);
  }

  // A "flag" setting: with no argument its value is answered, with 0 or 1 it is set.
  void flagCommand(const std::vector<std::string>& a, bool& flag) {
    // Any other argument is ignored without a reply, and the flag keeps its value.
    if (a.size() == 1) {
      reply(flag ? "1" : "0");
    } else if (a.size() == 2 && (a[1] == "0" || a[1] == "1")) {
      flag = a[1] == "1";
      changed();
    }
  }

  void numberCommand(const std::vector<std::string>& a, int& value, int low, int high) {
    if (a.size() == 1) {
      reply(std::to_string(value));
    } else if (a.size() == 2) {
      // A value that does not parse or is out of range leaves the setting alone, in silence:
      // ++read_tmo_ms 5000 changes nothing.
      if (const auto v = parseInt(a[1]); v && *v >= low && *v <= high) {
        value = *v;
        changed();
      }
    }
  }

  void commandLine(const std::string& text) {
    std::vector<std::string> a = words(text);
    if (a.empty()) return;
    a[0] = lower(a[0]);
    const std::string& c = a[0];
    PrologixSettings& s = settings_;
    if (c == "mode") {
      numberCommand(a, s.mode, 0, 1);
    } else if (c == "addr") {
      if (a.size() == 1) {
        reply(s.secondaryAddress
                  ? std::to_string(s.primaryAddress) + " " + std::to_string(s.secondaryAddress)
                  : std::to_string(s.primaryAddress));
      } else if (a.size() <= 3) {
        const auto pad = parseInt(a[1]);
        // A missing SAD counts as 0, so "++addr 5" also clears a secondary address set earlier.
        const auto sad = a.size() == 3 ? parseInt(a[2]) : std::optional<int>(0);
        // Both numbers are checked before either is stored, so a bad SAD cannot leave a
        // half-changed address.
        if (pad && *pad >= 0 && *pad <= 30 && sad && (*sad == 0 || (*sad >= 96 && *sad <= 126))) {
          s.primaryAddress = *pad;
          s.secondaryAddress = *sad;
          changed();
        }
      }
    } else if (c == "auto") {
      flagCommand(a, s.autoRead);
    } else if (c == "eoi") {
      flagCommand(a, s.eoi);
    } else if (c == "eos") {
      numberCommand(a, s.eos, 0, 3);
    } else if (c == "eot_enable") {
      flagCommand(a, s.eotEnable);
    } else if (c == "eot_char") {
      numberCommand(a, s.eotChar, 0, 255);
    } else if (c == "read_tmo_ms") {
      numberCommand(a, s.readTimeoutMs, 1, 3000);
    } else if (c == "read") {
      if (s.mode != 1) return;
      if (a.size() == 1) {
        readFromDevice(ReadUntil::timeout, 0);
      } else if (lower(a[1]) == "eoi") {
        readFromDevice(ReadUntil::eoi, 0);
      } else if (const auto ch = parseInt(a[1]); ch && *ch >= 0 && *ch <= 255) {
        readFromDevice(ReadUntil::character, *ch);
      }
    } else if (c == "spoll") {
      if (s.mode != 1) return;
      int pad = s.primaryAddress;
      int sad = s.secondaryAddress;
      if (a.size() >= 2) {
        const auto p = parseInt(a[1]);
        if (!p || *p < 0 || *p > 30) return;
        pad = *p;
        // A PAD given here replaces the whole address, so the current secondary address is not
        // carried over to it.
        sad = 0;
        if (a.size() >= 3) {
          const auto q = parseInt(a[2]);
          // Unlike ++addr, a SAD of 0 is refused here; it has to be left out.
          if (!q || *q < 96 || *q > 126) return;
          sad = *q;
        }
      }
      serialPoll(pad, sad);
    } else if (c == "srq") {
      if (s.mode == 1) reply(simStatusByte(instrument_, 0) & simstatus::requestService ? "1" : "0");
    } else if (c == "clr") {
      // The address only decides whether the clear is sent; the call names no unit.
      if (s.mode == 1 && unitAt(s.primaryAddress, s.secondaryAddress)) simDeviceClear(instrument_);
    } else if (c == "savecfg") {
      if (a.size() == 1) {
        reply(saveConfig_ ? "1" : "0");
      } else if (a[1] == "0" || a[1] == "1") {
        saveConfig_ = a[1] == "1";
        // Switching saving on also saves the changes made while it was off.
        if (saveConfig_) saved_ = settings_;
      }
    } else if (c == "rst") {
      // After "++savecfg 0" and "++addr 7", this brings back the address saved before. Saving is
      // switched on again as well.
      settings_ = saved_;
      saveConfig_ = true;
    } else if (c == "ver") {
      reply(prologixVersionText(variant_));
    } else if (c == "help") {
      for (const char* h : {"++addr [PAD [SAD]]",
                            "++auto [0|1]",
                            "++clr",
                            "++eoi [0|1]",
                            "++eos [0|1|2|3]",
                            "++eot_enable [0|1]",
                            "++eot_char [N]",
                            "++ifc",
                            "++llo",
                            "++loc",
                            "++lon [0|1]",
                            "++mode [0|1]",
                            "++read [eoi|N]",
                            "++read_tmo_ms T",
                            "++rst",
                            "++savecfg [0|1]",
                            "++spoll [PAD [SAD]]",
                            "++srq",
                            "++status [N]",
                            "++trg",
                            "++ver",
                            "++help"}) {
        reply(h);
      }
    }
    // ifc, loc, llo, trg, lon, status and unknown commands: nothing the instrument notices
    // and nothing to answer.
  }

  void lineDone() {
    std::string text;
    // The line and its flags are cleared before anything is carried out, so the next byte starts a
    // fresh line even if this one is dropped as too long.
    text.swap(line_);
    const bool command = leadingPlus_ == 2;
    const bool tooLong = lineTooLong_;
    leadingPlus_ = 0;
    lineTooLong_ = false;
    if (tooLong) return;
    // Counted before it is carried out, so a command that is unknown or ignored still counts as a
    // request. A line of blanks does not count, yet still goes on as data.
    if (text.find_first_not_of(" \t") != std::string::npos) ++requests_;
    if (command) {
      commandLine(text.substr(2));
    } else if (!text.empty()) {
      dataLine(text);
    }
  }

  void append(char b, bool wasEscaped) {
    if (line_.size() >= kMaxLineBytes) {
      // The rest of the line is discarded and the flag makes lineDone() drop the whole line, so no
      // cut-off command is carried out.
      lineTooLong_ = true;
      return;
    }
    // "++" opens a controller command only when neither '+' was escaped.
    if (!wasEscaped && b == '+' && line_.size() == static_cast<std::size_t>(leadingPlus_) &&
        leadingPlus_ < 2) {
      // The size equals the count only while the line holds nothing but unescaped "+". "++a"
      // counts to 2 and is a command; after an escaped "+" the size is 1 and the count 0, so a
      // second "+" is plain data.
      ++leadingPlus_;
    }
    line_ += b;
  }

  void feedBytes(std::string_view bytes) {
    for (char b : bytes) {
      if (gone_ || dropped_) return;
      // Tested first, so an escaped CR, LF, ESC or "+" is taken as data and loses its special
      // meaning.
      if (escaped_) {
        escaped_ = false;
        append(b, true);
      } else if (b == kEsc) {
        escaped_ = true;
      } else if (b == '\r' || b == '\n') {
        // CR LF ends two lines, but the second is empty and does nothing.
        lineDone();
      } else {
        append(b, false);
      }
    }
  }
};

PrologixAdapter::PrologixAdapter(SimInstrument& instrument, SimClock& clock,
                                 PrologixVariant variant)
    : state_(std::make_unique<State>(instrument, clock, variant)) {}

// Defined here because unique_ptr needs the complete State to delete it.
PrologixAdapter::~PrologixAdapter() = default;

// The settings survive a new connection; only the line, the drop flag and the link start afresh.
void PrologixAdapter::connect() {
  resetLine();
  state_->dropped_ = false;
  simReconnectLink(state_->instrument_);
}

int PrologixAdapter::feed(std::string_view bytes, AdapterConnection& connection) {
  State& s = *state_;
  s.connection_ = &connection;
  // gone_ is cleared for each call but dropped_ is not, so bytes fed after a drop are ignored.
  s.gone_ = false;
  s.requests_ = 0;
  s.feedBytes(bytes);
  // The connection belongs to the caller and may not outlive this call.
  s.connection_ = nullptr;
  return s.requests_;
}

bool PrologixAdapter::dropped() const {
  return state_->dropped_;
}

void PrologixAdapter::resetLine() {
  State& s = *state_;
  // The swap releases the buffer, which can have grown to 1 MiB; clear() would usually keep it.
  std::string().swap(s.line_);
  s.leadingPlus_ = 0;
  s.escaped_ = false;
  s.lineTooLong_ = false;
}

const PrologixSettings& PrologixAdapter::settings() const {
  return state_->settings_;
}

}  // namespace dq
