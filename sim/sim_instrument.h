#pragma once
// The simulated DQ2270 as the bus sees it: one device at one primary address with three
// units (mainframe 96, vertical plug-in 97, timebase plug-in 98). The transports (the
// in-process driver and the Prologix-style server) move bytes in and out through these
// functions; everything the instrument does happens here, timed by the SimClock.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_clock.h"

namespace dq {

inline constexpr int kSimUnitCount = 3;  // 0 mainframe, 1 vertical, 2 timebase
inline constexpr int kSimFirstSecondary = 96;

// Status byte bits.
namespace simstatus {
inline constexpr std::uint8_t requestService = 0x40;
inline constexpr std::uint8_t eventSummary = 0x20;  // a bad command or argument
inline constexpr std::uint8_t messageAvailable = 0x10;
inline constexpr std::uint8_t operationComplete = 0x02;
}  // namespace simstatus

enum class SimOperation { none, acquisition, averagedAcquisition, defectRemoval };

// What a unit keeps is bounded, whatever a client sends: the answers not yet read (a
// query whose answer finds the queue full is answered by nothing but ESB) and a log of
// the last messages received.
inline constexpr std::size_t kSimMaxAnswers = 8;
inline constexpr std::size_t kSimMessageLog = 32;

struct SimUnitState {
  std::string input;               // bytes of a message not yet ended
  std::deque<std::string> output;  // answer messages not yet read, oldest first
  std::size_t frontTaken = 0;      // bytes of output.front() already read
  bool eventSummary = false;       // ESB, until the next serial poll
  int queriesAnswered = 0;
  std::vector<std::string> received;  // the last kSimMessageLog messages, oldest first
  int serialPolls = 0;
};

struct SimInstrument {
  SimScenario scenario;  // the power-up state and the faults
  SimClock* clock = nullptr;
  MainframeSettings mainframe;
  VerticalSettings vertical;
  TimebaseSettings timebase;
  std::array<SimUnitState, kSimUnitCount> units{};

  // The mainframe's operation: what runs, when it ends (infinity: never).
  SimOperation running = SimOperation::none;
  double runEndsAt = 0.0;
  int runRecords = 1;
  std::string runBlock;            // the block the running acquisition delivers when it ends
  bool operationComplete = false;  // 0x02 of the mainframe's status byte
  bool requestService = false;     // 0x40 of the mainframe's status byte
  int averageCount = 1;            // from the last "DIG SA,n"
  int defectLength = 1024;         // from the last "DIG DEF,n"
  std::uint64_t acquisitions = 0;  // records so far, for the noise streams

  int deviceClears = 0;
  // The link drop fault: bus bytes carried so far, and whether the drop has happened.
  std::int64_t linkBytes = 0;
  bool linkDropped = false;
  bool linkDropSpent = false;
};

SimInstrument makeSimInstrument(const SimScenario& scenario, SimClock& clock);

// The unit that answers at primary/secondary address (secondary 96..126 or 0 for none),
// or none: an absent device, another primary address, or no unit at that secondary.
std::optional<int> simUnitAt(const SimInstrument& instrument, int primaryAddress,
                             int secondaryAddress);

// Bytes sent to a unit; `eoi` is set when EOI came with the last of them. A message ends
// at EOI or at a LF byte and is then carried out.
void simReceive(SimInstrument& instrument, int unit, std::string_view bytes, bool eoi);

// When the unit will have something to send: now when an answer waits, the end of a
// running acquisition (mainframe), or none when nothing is coming.
std::optional<double> simOutputReadyAt(SimInstrument& instrument, int unit);

struct SimTalk {
  std::size_t count = 0;  // bytes placed in the buffer
  bool end = false;       // the last of them carried EOI
};

// Takes the next bytes of the unit's oldest answer, at most buffer.size(); a read never
// runs past the end of one message. Nothing when no answer waits.
SimTalk simTalk(SimInstrument& instrument, int unit, std::span<char> buffer);

// The unit's status byte; the poll clears the request-service bit and ESB.
std::uint8_t simSerialPoll(SimInstrument& instrument, int unit);
// The status byte without polling.
std::uint8_t simStatusByte(SimInstrument& instrument, int unit);

// Device clear: empties every unit's queues, cancels the running operation and clears the
// status bytes; the settings stay.
void simDeviceClear(SimInstrument& instrument);

// The answer the unit gives to "SET?" (without the terminator).
std::string simSettingsText(const SimInstrument& instrument, int unit);

// A number as the units answer it: "5.0E-2", "2.0E-4", "0.0E+0", "1.25E-3".
std::string formatSimNumber(double value);

// The link-drop fault, counted in bus bytes (command bytes written, answer bytes read,
// one byte per serial poll): how many more the link carries (INT64_MAX without the fault
// or after it has happened once, 0 while the link is down).
std::int64_t simLinkBytesLeft(const SimInstrument& instrument);
void simCarryLinkBytes(SimInstrument& instrument, std::int64_t count);
// The transfer wanted more than the link carried: the link is down.
void simDropLink(SimInstrument& instrument);
// The link is up again; the fault does not come back.
void simReconnectLink(SimInstrument& instrument);

}  // namespace dq
