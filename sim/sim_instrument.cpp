/*
 * Carries out the command messages sent to the three units and queues their answers. simReceive
 * gathers bytes until a message ends, execute hands its commands to the unit's handler, and
 * answers join that unit's output queue, which simTalk empties piece by piece. READ and DEF start
 * a timed operation on the mainframe. Nothing runs in the background: advance() finishes an
 * operation when the clock is next looked at, so functions whose result depends on progress call
 * it before they read any state.
 */
#include "sim/sim_instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/text/whole_field.h"
#include "sim/command_message.h"
#include "sim/sim_signal.h"
#include "sim/waveform_block.h"

namespace dq {
namespace {

// A message longer than this without its end is thrown away (the input buffer is full).
constexpr std::size_t kMaxMessageBytes = 65536;
// Largest magnitude accepted for the VS1 and HS1 scales and the VO1 offset.
constexpr double kMaxScale = 1.0e4;

std::optional<int> parseCount(std::string_view s) {
  return parseWholeField<int>(s);
}

bool oneOf(const std::string& word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool isAveragingCount(int n) {
  return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32 || n == 64;
}

// The result of one command. execute turns a refusal into the unit's eventSummary and queues an
// answer if there is one; a plain setting is accepted with no answer.
struct Outcome {
  bool accepted = true;
  std::optional<std::string> answer;
};

Outcome bad() {
  return Outcome{false, std::nullopt};
}
Outcome done() {
  return Outcome{true, std::nullopt};
}
Outcome reply(std::string text) {
  return Outcome{true, std::move(text)};
}

// Finishes the running operation once its time has come.
void advance(SimInstrument& in) {
  if (in.running == SimOperation::none) return;
  // An end of infinity is never reached, which is how an operation that never completes keeps
  // running.
  if (!(in.clock->now() >= in.runEndsAt)) return;
  // Defect removal delivers no block; it shows its end only in the status bits.
  if (in.running != SimOperation::defectRemoval) {
    in.units[0].output.push_back(std::move(in.runBlock));
    in.runBlock.clear();
  }
  in.running = SimOperation::none;
  in.operationComplete = true;
  // The OPC setting counts at the moment the operation ends, not when it started.
  // operationComplete is set either way.
  in.requestService = in.mainframe.opcOn;
}

// Replaces whatever is running: the earlier operation's block is dropped and never delivered. The
// new record is computed here, at the start, so settings changed while the operation runs do not
// alter its block.
void startOperation(SimInstrument& in, SimOperation kind, int records) {
  const SimTiming& t = in.scenario.timing;
  const SimFaults& f = in.scenario.faults;
  double seconds = 0.0;
  bool never = false;
  in.runBlock.clear();
  if (kind == SimOperation::defectRemoval) {
    seconds = t.defectRemovalSeconds;
    never = f.defectRemovalNeverCompletes;
  } else {
    const SimRecord record =
        kind == SimOperation::acquisition
            ? atcRecord(in.scenario.signal, in.vertical, in.timebase, in.acquisitions)
            : averagedRecord(in.scenario.signal, in.vertical, in.timebase, in.acquisitions,
                             records);
    // Counted after the record is made, so the first acquisition has number 0 and each later one
    // draws different noise.
    ++in.acquisitions;
    in.runBlock = encodeWaveformBlock(record);
    if (f.shortBlockDataBytes) {
      // Keeps the header and that many bytes after it. A number beyond the block's length would
      // lengthen the block with NUL bytes, as resize does.
      in.runBlock.resize(kBlockHeaderBytes + static_cast<std::size_t>(*f.shortBlockDataBytes));
    }
    // Averaging takes time in proportion to the records: at 0.1 s per record, 16 records take 1.6
    // s before the factor is applied.
    seconds =
        kind == SimOperation::acquisition ? t.atcSeconds : t.averagePerRecordSeconds * records;
    never = f.acquisitionNeverCompletes;
  }
  in.running = kind;
  in.runRecords = records;
  in.operationComplete = false;
  in.requestService = false;
  in.runEndsAt =
      never ? std::numeric_limits<double>::infinity() : in.clock->now() + seconds * t.factor;
  // With a duration of 0 the operation ends right here, so its block is queued before the next
  // command of the same message is carried out.
  advance(in);
}

// Changes the target only when the one argument is a number within the limits. Both limits are
// allowed unless lowOpen is set, which shuts out the low one itself.
Outcome numberSetting(const SimCommand& c, double& target, double low, double high, bool lowOpen) {
  if (c.arguments.size() != 1) return bad();
  const auto v = numberArgument(c.arguments[0]);
  if (!v || *v < low || *v > high || (lowOpen && *v == low)) return bad();
  target = *v;
  return done();
}

Outcome wordSetting(const SimCommand& c, std::string& target,
                    std::initializer_list<std::string_view> words) {
  if (c.arguments.size() != 1 || !oneOf(c.arguments[0], words)) return bad();
  target = c.arguments[0];
  return done();
}

// Queries every unit answers.
std::optional<Outcome> scaleQuery(const SimInstrument& in, const SimCommand& c) {
  if (c.header == "VS1?") return reply("VS1 " + formatSimNumber(in.vertical.voltsPerDivision));
  if (c.header == "HS1?") return reply("HS1 " + formatSimNumber(in.timebase.secondsPerDivision));
  return std::nullopt;
}

// Queries take no arguments, and an unknown header is refused. Arguments are checked in full
// before a setting changes, so a refused command leaves the settings as they were.
Outcome mainframeCommand(SimInstrument& in, const SimCommand& c) {
  MainframeSettings& m = in.mainframe;
  const auto& a = c.arguments;
  if (c.query) {
    if (!a.empty()) return bad();
    if (auto scale = scaleQuery(in, c)) return *scale;
    if (c.header == "SET?") return reply(simSettingsText(in, 0));
    if (c.header == "MAI?") return reply("MAI " + m.mode + ";");
    if (c.header == "MODE?") return reply("MODE " + m.mode);
    if (c.header == "DIG?") return reply("DIG " + m.digitizer);
    if (c.header == "OPC?") return reply(std::string("OPC ") + (m.opcOn ? "ON" : "OFF"));
    if (c.header == "XYZ?") return reply("XYZ " + m.display);
    return bad();
  }
  if (c.header == "MODE" || c.header == "MAI") return wordSetting(c, m.mode, {"DIG"});
  if (c.header == "OPC") {
    if (a.size() != 1 || !oneOf(a[0], {"ON", "OFF"})) return bad();
    m.opcOn = a[0] == "ON";
    return done();
  }
  if (c.header == "XYZ") return wordSetting(c, m.display, {"ATC", "SA"});
  // Accepted without any effect; an acquisition starts only with READ.
  if (c.header == "ATC") return a.empty() ? done() : bad();
  if (c.header == "DIG") {
    if (a.empty() || a.size() > 2) return bad();
    if (a[0] == "DAT") {
      if (a.size() != 1) return bad();
    } else if (a[0] == "SA") {
      // The count is optional and the last one given is kept: after "DIG SA,16" a plain "DIG SA"
      // still averages 16 records.
      if (a.size() == 2) {
        const auto n = parseCount(a[1]);
        if (!n || !isAveragingCount(*n)) return bad();
        in.averageCount = *n;
      }
    } else if (a[0] == "DEF") {
      if (a.size() == 2) {
        const auto n = parseCount(a[1]);
        if (!n || *n < 1 || *n > 65535) return bad();
        in.defectLength = *n;
      }
    } else {
      return bad();
    }
    m.digitizer = a[0];
    return done();
  }
  // The argument alone picks the kind of acquisition; the digitizer setting is not consulted.
  if (c.header == "READ") {
    if (a.size() != 1) return bad();
    if (a[0] == "ATC") {
      startOperation(in, SimOperation::acquisition, 1);
    } else if (a[0] == "SA") {
      startOperation(in, SimOperation::averagedAcquisition, in.averageCount);
    } else {
      return bad();
    }
    return done();
  }
  if (c.header == "DEF") {
    if (a.size() != 1 || !oneOf(a[0], {"ON", "OFF"})) return bad();
    // Only ON starts anything. OFF is accepted and does not cancel a removal under way.
    if (a[0] == "ON") startOperation(in, SimOperation::defectRemoval, 1);
    return done();
  }
  return bad();
}

Outcome verticalCommand(SimInstrument& in, const SimCommand& c) {
  VerticalSettings& v = in.vertical;
  if (c.query) {
    if (!c.arguments.empty()) return bad();
    if (auto scale = scaleQuery(in, c)) return *scale;
    if (c.header == "SET?") return reply(simSettingsText(in, 1));
    if (c.header == "CPL?") return reply("CPL " + v.coupling);
    if (c.header == "VO1?") return reply("VO1 " + formatSimNumber(v.offsetVolts));
    return bad();
  }
  // Zero is shut out because recordPositions divides by this scale. The offset below may be zero
  // or negative.
  if (c.header == "VS1") return numberSetting(c, v.voltsPerDivision, 0.0, kMaxScale, true);
  if (c.header == "CPL") return wordSetting(c, v.coupling, {"DC", "AC", "GND"});
  if (c.header == "VO1") return numberSetting(c, v.offsetVolts, -kMaxScale, kMaxScale, false);
  return bad();
}

Outcome timebaseCommand(SimInstrument& in, const SimCommand& c) {
  TimebaseSettings& t = in.timebase;
  if (c.query) {
    if (!c.arguments.empty()) return bad();
    if (auto scale = scaleQuery(in, c)) return *scale;
    if (c.header == "SET?") return reply(simSettingsText(in, 2));
    if (c.header == "MOD?") return reply("MOD " + t.mode);
    if (c.header == "TRS?") return reply("TRS " + t.triggerSource);
    return bad();
  }
  if (c.header == "HS1") return numberSetting(c, t.secondsPerDivision, 0.0, kMaxScale, true);
  if (c.header == "MOD") return wordSetting(c, t.mode, {"NORM", "PPA"});
  if (c.header == "TRS") return wordSetting(c, t.triggerSource, {"AUTO", "INT", "EXT", "LINE"});
  return bad();
}

void execute(SimInstrument& in, int unit, const std::string& message) {
  SimUnitState& u = in.units[static_cast<std::size_t>(unit)];
  if (u.received.size() >= kSimMessageLog) u.received.erase(u.received.begin());
  u.received.push_back(message);
  const std::optional<int> silentAfter =
      in.scenario.faults.silentAfterQueries[static_cast<std::size_t>(unit)];
  // A refused command does not stop the ones after it in the same message.
  for (const SimCommand& c : splitCommandMessage(message)) {
    const Outcome outcome = unit == 0   ? mainframeCommand(in, c)
                            : unit == 1 ? verticalCommand(in, c)
                                        : timebaseCommand(in, c);
    if (!outcome.accepted) u.eventSummary = true;
    if (!outcome.answer) continue;
    // With a limit of 3, the unit's first three answers go out and later ones vanish without a
    // status bit. The commands themselves are still carried out.
    if (silentAfter && u.queriesAnswered >= *silentAfter) continue;
    // Counted before the queue is checked, so an answer lost to a full queue also uses up the
    // limit above.
    ++u.queriesAnswered;
    // Each answer is a message of its own, sent with EOI on its last byte.
    std::string answer = *outcome.answer;
    if (in.scenario.answerTerminator == AnswerTerminator::lf) answer += '\n';
    if (u.output.size() >= kSimMaxAnswers) {
      u.eventSummary = true;  // the output queue overflows: the answer is lost
      continue;
    }
    u.output.push_back(std::move(answer));
  }
}

}  // namespace

// Keeps a pointer to the clock, which must outlive the instrument. The settings are working
// copies; commands change them and leave the scenario's power-up values alone.
SimInstrument makeSimInstrument(const SimScenario& scenario, SimClock& clock) {
  SimInstrument in;
  in.scenario = scenario;
  in.clock = &clock;
  in.mainframe = scenario.mainframe;
  in.vertical = scenario.vertical;
  in.timebase = scenario.timebase;
  return in;
}

std::optional<int> simUnitAt(const SimInstrument& in, int primaryAddress, int secondaryAddress) {
  if (in.scenario.faults.deviceAbsent) return std::nullopt;
  if (primaryAddress != in.scenario.primaryAddress) return std::nullopt;
  if (secondaryAddress < kSimFirstSecondary ||
      secondaryAddress >= kSimFirstSecondary + kSimUnitCount) {
    return std::nullopt;
  }
  // Secondary address 98 gives unit 2; 99 has been turned away above.
  return secondaryAddress - kSimFirstSecondary;
}

void simReceive(SimInstrument& in, int unit, std::string_view bytes, bool eoi) {
  if (unit < 0 || unit >= kSimUnitCount) return;
  advance(in);
  SimUnitState& u = in.units[static_cast<std::size_t>(unit)];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    u.input += bytes[i];
    const bool last = i + 1 == bytes.size();
    // "VS1?", LF, "CPL?" makes two messages when EOI comes with the last byte; without EOI the
    // second stays in the input until more bytes arrive. A LF that carries EOI itself ends one
    // message, not two. The LF remains part of the message.
    if (bytes[i] == '\n' || (eoi && last)) {
      std::string message;
      message.swap(u.input);
      execute(in, unit, message);
    } else if (u.input.size() > kMaxMessageBytes) {
      u.input.clear();
      u.eventSummary = true;
    }
  }
}

std::optional<double> simOutputReadyAt(SimInstrument& in, int unit) {
  if (unit < 0 || unit >= kSimUnitCount) return std::nullopt;
  // Must come before the queue is looked at: it turns an operation whose time has come into a
  // waiting answer.
  advance(in);
  if (!in.units[static_cast<std::size_t>(unit)].output.empty()) return in.clock->now();
  // Defect removal is left out because no output follows it; a read during one is told that
  // nothing is coming.
  if (unit == 0 && (in.running == SimOperation::acquisition ||
                    in.running == SimOperation::averagedAcquisition)) {
    if (std::isinf(in.runEndsAt)) return std::nullopt;
    return in.runEndsAt;
  }
  return std::nullopt;
}

SimTalk simTalk(SimInstrument& in, int unit, std::span<char> buffer) {
  SimTalk talk;
  if (unit < 0 || unit >= kSimUnitCount) return talk;
  advance(in);
  SimUnitState& u = in.units[static_cast<std::size_t>(unit)];
  if (u.output.empty()) return talk;
  const std::string& front = u.output.front();
  const std::size_t left = front.size() - u.frontTaken;
  talk.count = std::min(left, buffer.size());
  std::copy_n(front.data() + u.frontTaken, talk.count, buffer.data());
  u.frontTaken += talk.count;
  // A 10-byte answer read through a 4-byte buffer comes as 4, 4 and 2 bytes, with end set on the
  // third read only. The reference front is invalid once pop_front has run, so the comparison has
  // to come first.
  if (u.frontTaken == front.size()) {
    talk.end = true;
    u.output.pop_front();
    u.frontTaken = 0;
  }
  return talk;
}

std::uint8_t simStatusByte(SimInstrument& in, int unit) {
  if (unit < 0 || unit >= kSimUnitCount) return 0;
  advance(in);
  const SimUnitState& u = in.units[static_cast<std::size_t>(unit)];
  std::uint8_t status = 0;
  if (u.eventSummary) status |= simstatus::eventSummary;
  // Derived from the queue on each call, so the bit goes away by itself once the last answer has
  // been read in full.
  if (!u.output.empty()) status |= simstatus::messageAvailable;
  if (unit == 0) {
    // Stays set through polls until another operation starts or the device is cleared. With an
    // answer waiting and a refused command the byte is 0x20 + 0x10 + 0x02 = 0x32.
    if (in.operationComplete) status |= simstatus::operationComplete;
    if (in.requestService) status |= simstatus::requestService;
  }
  return status;
}

std::uint8_t simSerialPoll(SimInstrument& in, int unit) {
  // Taken before the bits are cleared, so the poll reports the very bits it resets.
  const std::uint8_t status = simStatusByte(in, unit);
  if (unit < 0 || unit >= kSimUnitCount) return status;
  SimUnitState& u = in.units[static_cast<std::size_t>(unit)];
  ++u.serialPolls;
  u.eventSummary = false;
  if (unit == 0) in.requestService = false;
  return status;
}

void simDeviceClear(SimInstrument& in) {
  for (SimUnitState& u : in.units) {
    u.input.clear();
    u.output.clear();
    u.frontTaken = 0;
    u.eventSummary = false;
  }
  // Dropping the operation along with its block means that a cancelled acquisition never delivers
  // later.
  in.running = SimOperation::none;
  in.runBlock.clear();
  in.operationComplete = false;
  in.requestService = false;
  ++in.deviceClears;
}

std::string simSettingsText(const SimInstrument& in, int unit) {
  switch (unit) {
    case 0:
      return "MODE " + in.mainframe.mode + ";DIG " + in.mainframe.digitizer + ";OPC " +
             (in.mainframe.opcOn ? "ON" : "OFF") + ";XYZ " + in.mainframe.display;
    case 1:
      return "VS1 " + formatSimNumber(in.vertical.voltsPerDivision) + ";CPL " +
             in.vertical.coupling + ";VO1 " + formatSimNumber(in.vertical.offsetVolts);
    case 2:
      return "HS1 " + formatSimNumber(in.timebase.secondsPerDivision) + ";MOD " + in.timebase.mode +
             ";TRS " + in.timebase.triggerSource;
    default:
      return {};
  }
}

std::string formatSimNumber(double value) {
  if (!std::isfinite(value) || value == 0.0) return "0.0E+0";
  char text[64];
  // Finds the shortest form that reads back as the same double; 16 digits after the point, 17 in
  // all, are enough for any value. 0.00125 fails with one digit and stops at "1.25E-03".
  for (int digits = 1; digits <= 16; ++digits) {
    std::snprintf(text, sizeof text, "%.*E", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::string s(text);
  const std::size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  // Keeps at least one digit after the point, so "5.0" is not cut to "5.".
  while (mantissa.size() > 1 && mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '.') {
    mantissa.pop_back();
  }
  const char sign = s[e + 1];
  // Leading zeros go but one digit stays: "-02" becomes "-2" and "+00" becomes "+0".
  std::string exponent = s.substr(e + 2);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.erase(0, 1);
  return mantissa + "E" + sign + exponent;
}

std::int64_t simLinkBytesLeft(const SimInstrument& in) {
  // Has to be tested first: a drop also sets linkDropSpent, which would otherwise make the broken
  // link look unlimited.
  if (in.linkDropped) return 0;
  const auto& drop = in.scenario.faults.dropAfterBytes;
  if (!drop || in.linkDropSpent) return std::numeric_limits<std::int64_t>::max();
  // With a drop after 100 bytes and 70 carried, 30 are left.
  return std::max<std::int64_t>(0, *drop - in.linkBytes);
}

void simCarryLinkBytes(SimInstrument& in, std::int64_t count) {
  if (count > 0) in.linkBytes += count;
}

void simDropLink(SimInstrument& in) {
  in.linkDropped = true;
  // Survives simReconnectLink, which is what makes the fault strike once only.
  in.linkDropSpent = true;
}

void simReconnectLink(SimInstrument& in) {
  in.linkDropped = false;
}

}  // namespace dq
