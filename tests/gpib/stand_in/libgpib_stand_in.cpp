// A stand-in for the linux-gpib library, built as libgpib.so.0 for the linux-gpib backend's
// test. It records every call as one line and plays back scripted status words. Its status
// shows only through the per-thread functions: the global variables keep a stale value,
// as they do on some of the real library's failure paths.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

struct Result {
  int ibsta;
  int iberr;
  int ibcnt;
};

struct StandIn {
  std::string calls;
  std::deque<Result> script;
  std::string readData;
  int findDescriptor = 7;
  int pollByte = 0;
  Result current{0, 0, 0};
};

StandIn& standIn() {
  static StandIn instance;
  return instance;
}

constexpr int kCmpl = 0x100;
constexpr int kErr = 0x8000;

void record(const std::string& line) {
  standIn().calls += line + "\n";
}

// The next scripted result, or CMPL with the given count.
int finish(int count) {
  StandIn& s = standIn();
  if (!s.script.empty()) {
    s.current = s.script.front();
    s.script.pop_front();
  } else {
    s.current = Result{kCmpl, 0, count};
  }
  return s.current.ibsta;
}

}  // namespace

extern "C" {

// The library's global status variables: never updated here.
volatile int ibsta = 0x7777;
volatile int iberr = 77;
volatile int ibcnt = 777;

int ThreadIbsta(void) {
  return standIn().current.ibsta;
}
int ThreadIberr(void) {
  return standIn().current.iberr;
}
int ThreadIbcnt(void) {
  return standIn().current.ibcnt;
}

int ibfind(const char* name) {
  record(std::string("ibfind ") + name);
  finish(0);
  return (standIn().current.ibsta & kErr) != 0 ? -1 : standIn().findDescriptor;
}

int ibpad(int ud, int v) {
  record("ibpad " + std::to_string(ud) + " " + std::to_string(v));
  return finish(0);
}
int ibsad(int ud, int v) {
  record("ibsad " + std::to_string(ud) + " " + std::to_string(v));
  return finish(0);
}
int ibtmo(int ud, int v) {
  record("ibtmo " + std::to_string(ud) + " " + std::to_string(v));
  return finish(0);
}
int ibeos(int ud, int v) {
  record("ibeos " + std::to_string(ud) + " " + std::to_string(v));
  return finish(0);
}
int ibclr(int ud) {
  record("ibclr " + std::to_string(ud));
  return finish(0);
}
int ibwrt(int ud, const void* buffer, long count) {
  record("ibwrt " + std::to_string(ud) + " " +
         std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
  return finish(static_cast<int>(count));
}
int ibrd(int ud, void* buffer, long count) {
  record("ibrd " + std::to_string(ud) + " " + std::to_string(count));
  StandIn& s = standIn();
  const std::size_t n = std::min(s.readData.size(), static_cast<std::size_t>(count));
  std::memcpy(buffer, s.readData.data(), n);
  s.readData.erase(0, n);
  return finish(static_cast<int>(n));
}
int ibrsp(int ud, char* spr) {
  record("ibrsp " + std::to_string(ud));
  // Written even when the poll fails, so that the test sees the backend ignore it then.
  *spr = static_cast<char>(standIn().pollByte);
  return finish(0);
}

// The test's controls.
void gpibStandInReset(void) {
  standIn() = StandIn{};
}
void gpibStandInScript(int sta, int err, int cnt) {
  standIn().script.push_back({sta, err, cnt});
}
void gpibStandInSetReadData(const char* data, long count) {
  standIn().readData.assign(data, static_cast<std::size_t>(count));
}
void gpibStandInSetFindDescriptor(int ud) {
  standIn().findDescriptor = ud;
}
void gpibStandInSetPollByte(int value) {
  standIn().pollByte = value;
}
const char* gpibStandInCalls(void) {
  return standIn().calls.c_str();
}
}
