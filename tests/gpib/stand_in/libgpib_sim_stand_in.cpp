// A stand-in for the linux-gpib library that has the simulated DQ2270 on its bus: built as
// libgpib.so.0 in a directory of its own, so that the whole program runs on its linux-gpib
// backend (dlopen through LD_LIBRARY_PATH) against the same instrument as on --gpib sim.
//
// The C functions keep the library's conventions: every call but ibfind returns the new
// ibsta; the status words are per thread and read through ThreadIbsta, ThreadIberr and
// ThreadIbcnt (the global variables are never updated, as on some of the real library's
// failure paths); an unknown name in ibfind gives -1 with ERR and EDVR and leaves ibcnt as
// it was; ibtmo takes the library's timeout table, ibeos its REOS and BIN flags.
//
// "ZARDEV1" is the one device, at the scenario's primary address. It opens as a gpib.conf
// entry with "eos = 0x0a" and "set-reos = yes" would open it: a read ends at a LF byte until
// ibeos turns that off, and with "timeout = T10s" until ibtmo sets another (the scenario's
// transfer timeout does not apply).
// The scenario file is named by DQ_GPIB_STAND_IN_SCENARIO (the defaults without it).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "sim/scenario.h"
#include "sim/sim_driver.h"

namespace {

constexpr int kReos = 0x400;  // a read ends on the EOS byte
constexpr int kBin = 0x1000;  // compare all 8 bits of the EOS byte (else 7)
constexpr int kConfiguredEos = kReos | 0x0A;
constexpr int kConfiguredTimeout = 13;  // T10s
constexpr const char* kScenarioVariable = "DQ_GPIB_STAND_IN_SCENARIO";

// Seconds of the library's timeout constants TNONE (no timeout) to T1000s.
constexpr double kTimeoutSeconds[] = {1.0e9, 10e-6, 30e-6, 100e-6, 300e-6, 1e-3,
                                      3e-3,  10e-3, 30e-3, 100e-3, 300e-3, 1.0,
                                      3.0,   10.0,  30.0,  100.0,  300.0,  1000.0};
constexpr int kTimeoutCount = static_cast<int>(std::size(kTimeoutSeconds));

struct Status {
  int ibsta = 0;
  int iberr = 0;
  long ibcnt = 0;
};

thread_local Status threadStatus;

struct Bus {
  std::mutex lock;
  std::unique_ptr<dq::SimDriver> driver;  // made at the first call
  bool broken = false;                    // the scenario file could not be read
  int eos = kConfiguredEos;
};

Bus& bus() {
  static Bus instance;
  return instance;
}

// The bus with its instrument, made from the scenario on first use; null when the
// scenario file is unusable (said once on standard error, as the library reports its
// configuration problems).
dq::SimDriver* instrument(Bus& b) {
  if (b.driver || b.broken) return b.driver.get();
  dq::SimScenario scenario;
  if (const char* path = std::getenv(kScenarioVariable); path != nullptr && *path != '\0') {
    dq::ScenarioParse parse = dq::parseScenarioFile(path);
    if (!parse.scenario) {
      std::fprintf(stderr, "libgpib: %s\n", dq::scenarioErrorText(parse.error).c_str());
      b.broken = true;
      return nullptr;
    }
    scenario = std::move(*parse.scenario);
  }
  b.driver = std::make_unique<dq::SimDriver>(scenario);
  return b.driver.get();
}

int take(const dq::StatusWords& words) {
  threadStatus.ibsta = words.ibsta;
  threadStatus.iberr = words.iberr;
  threadStatus.ibcnt = words.ibcnt;
  return threadStatus.ibsta;
}

int fail(int error) {
  threadStatus.ibsta = dq::ibsta::ERR;
  threadStatus.iberr = error;
  return threadStatus.ibsta;
}

bool endsRead(int eos, char byte) {
  if ((eos & kReos) == 0) return false;
  const int mask = (eos & kBin) != 0 ? 0xFF : 0x7F;
  return (static_cast<unsigned char>(byte) & mask) == (eos & mask);
}

// The call on a descriptor: the bus locked, or EDVR when no instrument could be made
// (a call before ibfind fails in the driver itself, on the descriptor). A call that gives
// status words of its own (a read that ends at the EOS byte) has them taken instead of the
// simulator's.
template <typename Call>
int onBus(Call call) {
  Bus& b = bus();
  const std::lock_guard<std::mutex> guard(b.lock);
  dq::SimDriver* driver = instrument(b);
  if (driver == nullptr) return fail(dq::iberr::EDVR);
  if constexpr (std::is_void_v<decltype(call(b, *driver))>) {
    call(b, *driver);
    return take(driver->lastStatus());
  } else {
    return take(call(b, *driver));
  }
}

}  // namespace

#define DQ_EXPORT __attribute__((visibility("default")))

extern "C" {

// The global status variables: never updated.
DQ_EXPORT volatile int ibsta = 0x7777;
DQ_EXPORT volatile int iberr = 77;
DQ_EXPORT volatile int ibcnt = 777;
DQ_EXPORT volatile long ibcntl = 777;

DQ_EXPORT int ThreadIbsta(void) {
  return threadStatus.ibsta;
}
DQ_EXPORT int ThreadIberr(void) {
  return threadStatus.iberr;
}
DQ_EXPORT int ThreadIbcnt(void) {
  return static_cast<int>(threadStatus.ibcnt);
}
DQ_EXPORT long ThreadIbcntl(void) {
  return threadStatus.ibcnt;
}

DQ_EXPORT int ibfind(const char* name) {
  Bus& b = bus();
  const std::lock_guard<std::mutex> guard(b.lock);
  dq::SimDriver* driver = instrument(b);
  if (driver == nullptr) {
    fail(dq::iberr::EDVR);
    threadStatus.ibcnt = ENOENT;
    return -1;
  }
  const int ud = driver->ibfind(name != nullptr ? name : "");
  if (ud < 0) {
    fail(dq::iberr::EDVR);  // the count stays as it was
    return -1;
  }
  // Opening the device again gives it its configured settings back.
  b.eos = kConfiguredEos;
  driver->instrument().scenario.timing.transferTimeoutSeconds = kTimeoutSeconds[kConfiguredTimeout];
  take(driver->lastStatus());
  return ud;
}

DQ_EXPORT int ibpad(int ud, int v) {
  return onBus([&](Bus&, dq::SimDriver& d) { d.ibpad(ud, v); });
}

DQ_EXPORT int ibsad(int ud, int v) {
  return onBus([&](Bus&, dq::SimDriver& d) { d.ibsad(ud, v); });
}

DQ_EXPORT int ibclr(int ud) {
  return onBus([&](Bus&, dq::SimDriver& d) { d.ibclr(ud); });
}

DQ_EXPORT int ibtmo(int ud, int v) {
  Bus& b = bus();
  const std::lock_guard<std::mutex> guard(b.lock);
  dq::SimDriver* driver = instrument(b);
  if (driver == nullptr || ud != dq::kSimDescriptor) return fail(dq::iberr::EDVR);
  if (v < 0 || v >= kTimeoutCount) return fail(dq::iberr::EARG);
  driver->instrument().scenario.timing.transferTimeoutSeconds = kTimeoutSeconds[v];
  threadStatus.ibsta = dq::ibsta::CMPL;
  return threadStatus.ibsta;
}

DQ_EXPORT int ibeos(int ud, int v) {
  Bus& b = bus();
  const std::lock_guard<std::mutex> guard(b.lock);
  if (instrument(b) == nullptr || ud != dq::kSimDescriptor) return fail(dq::iberr::EDVR);
  if ((v & ~(0xFF | kReos | 0x800 | kBin)) != 0) return fail(dq::iberr::EARG);
  b.eos = v;
  threadStatus.ibsta = dq::ibsta::CMPL;
  return threadStatus.ibsta;
}

DQ_EXPORT int ibwrt(int ud, const void* buffer, long count) {
  if (count < 0) return fail(dq::iberr::EARG);
  return onBus([&](Bus&, dq::SimDriver& d) {
    d.ibwrt(ud,
            std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
  });
}

DQ_EXPORT int ibrd(int ud, void* buffer, long count) {
  if (count < 0) return fail(dq::iberr::EARG);
  char* bytes = static_cast<char*>(buffer);
  const auto size = static_cast<std::size_t>(count);
  return onBus([&](Bus& b, dq::SimDriver& d) {
    if ((b.eos & kReos) == 0 || size == 0) {
      d.ibrd(ud, std::span<char>(bytes, size));
      return d.lastStatus();
    }
    // The read also ends, with END, at the EOS byte: taken one byte at a time.
    std::size_t got = 0;
    dq::StatusWords words{};
    do {
      d.ibrd(ud, std::span<char>(bytes + got, 1));
      words = d.lastStatus();
      if ((words.ibsta & dq::ibsta::ERR) != 0) {
        // A timeout counts the bytes read before it; a system error keeps its errno.
        if ((words.ibsta & dq::ibsta::TIMO) != 0) {
          words.ibcnt = static_cast<std::int16_t>(std::min<std::size_t>(got, 32767));
        }
        return words;
      }
      got += static_cast<std::size_t>(words.ibcnt);
      if (words.ibcnt == 1 && endsRead(b.eos, bytes[got - 1])) words.ibsta |= dq::ibsta::END;
    } while (got < size && (words.ibsta & dq::ibsta::END) == 0);
    words.ibcnt = static_cast<std::int16_t>(std::min<std::size_t>(got, 32767));
    return words;
  });
}

DQ_EXPORT int ibrsp(int ud, char* spr) {
  return onBus([&](Bus&, dq::SimDriver& d) {
    std::int16_t polled = 0;
    d.ibrsp(ud, polled);
    if ((d.lastStatus().ibsta & dq::ibsta::ERR) == 0) *spr = static_cast<char>(polled);
  });
}

}  // extern "C"
