// The linux-gpib backend. The library's functions are declared here from its public
// documentation and looked up with dlsym. Its status is read through the per-thread
// functions (ThreadIbsta and friends): some of its failure paths, ibfind of an unknown
// name among them, never update the global variables.
#include "gpib/linux_gpib_driver.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string_view>

#include "platform/shared_library.h"

namespace dq {
namespace {

constexpr const char* kLibraryName = "libgpib.so.0";
constexpr int kTimeout3s = 12;  // T3s in the library's timeout table
constexpr int kNoEos = 0;       // no end-of-string byte: a 0x0A data byte ends nothing

using IbfindFn = int (*)(const char*);
using IbUdIntFn = int (*)(int, int);  // ibpad, ibsad, ibtmo, ibeos
using IbclrFn = int (*)(int);
using IbwrtFn = int (*)(int, const void*, long);
using IbrdFn = int (*)(int, void*, long);
using IbrspFn = int (*)(int, char*);
using ThreadWordFn = int (*)();

// The library's entry points. makeLinuxGpibDriver() hands the table on only when every pointer is
// filled, so the driver calls through it without null tests.
struct LibraryCalls {
  IbfindFn ibfind = nullptr;
  IbUdIntFn ibpad = nullptr;
  IbUdIntFn ibsad = nullptr;
  IbclrFn ibclr = nullptr;
  IbwrtFn ibwrt = nullptr;
  IbrdFn ibrd = nullptr;
  IbrspFn ibrsp = nullptr;
  IbUdIntFn ibtmo = nullptr;
  IbUdIntFn ibeos = nullptr;
  ThreadWordFn threadIbsta = nullptr;
  ThreadWordFn threadIberr = nullptr;
  ThreadWordFn threadIbcnt = nullptr;
};

// The loader's reason may span lines, while the caller is promised a one-line error text.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Keeps the name of the first function not found: with ibrd and ibtmo both absent, the message
// names ibrd, which is looked up first.
template <typename Fn>
bool lookUp(void* handle, const char* name, Fn& fn, std::string& missing) {
  fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (fn == nullptr && missing.empty()) missing = name;
  return fn != nullptr;
}

// Limits the library's int to the 16-bit status word: 40000 becomes 32767, where a plain cast
// would give -25536.
std::int16_t toWord(int value) {
  return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// Each call into the library is followed by takeStatus() on the same thread, because the library
// keeps the words it reads per thread.
class LinuxGpibDriver final : public GpibDriver {
 public:
  LinuxGpibDriver(std::unique_ptr<SharedLibrary> library, const LibraryCalls& calls)
      : library_(std::move(library)), lib_(calls) {}

  int ibfind(std::string_view name) override {
    // The copy supplies the terminating zero that the library needs and a string_view does not
    // promise.
    const std::string key(name);
    // A name already open is answered from the map without calling the library, so its connection
    // and settings stay as they are.
    if (auto open = open_.find(key); open != open_.end()) {
      status.ibsta = ibsta::CMPL;
      return open->second;
    }
    const int ud = lib_.ibfind(key.c_str());
    // A failed name is not stored, so the next ibfind asks the library again.
    if (ud < 0) {
      takeStatus();
      return -1;
    }
    open_[key] = ud;
    // The time limit and end-of-string setting belong to the descriptor, so they are made once,
    // when it is first opened.
    lib_.ibtmo(ud, kTimeout3s);
    lib_.ibeos(ud, kNoEos);
    takeStatus();
    return ud;
  }
  void ibpad(int ud, int primaryAddress) override {
    lib_.ibpad(ud, primaryAddress);
    takeStatus();
  }
  void ibsad(int ud, int secondaryAddress) override {
    lib_.ibsad(ud, secondaryAddress);
    takeStatus();
  }
  void ibclr(int ud) override {
    lib_.ibclr(ud);
    takeStatus();
  }
  void ibwrt(int ud, std::string_view data) override {
    // The length goes with the data, so zero bytes within a message are sent too.
    lib_.ibwrt(ud, data.data(), static_cast<long>(data.size()));
    takeStatus();
  }
  void ibrd(int ud, std::span<char> buffer) override {
    lib_.ibrd(ud, buffer.data(), static_cast<long>(buffer.size()));
    takeStatus();
  }
  void ibrsp(int ud, std::int16_t& statusByte) override {
    char polled = 0;
    lib_.ibrsp(ud, &polled);
    takeStatus();
    // Going through unsigned char keeps a high status byte positive: 0xC0 gives 192, not -64 where
    // char is signed. On failure the caller's value stays untouched.
    if ((status.ibsta & ibsta::ERR) == 0) statusByte = static_cast<unsigned char>(polled);
  }

 private:
  void takeStatus() {
    status.ibsta = static_cast<std::uint16_t>(lib_.threadIbsta() & 0xFFFF);
    status.iberr = toWord(lib_.threadIberr());
    status.ibcnt = toWord(lib_.threadIbcnt());
    // The one cause known beyond the status words: the time limit this backend set.
    const bool timedOut =
        (status.ibsta & (ibsta::ERR | ibsta::TIMO)) == (ibsta::ERR | ibsta::TIMO) &&
        status.iberr == iberr::EABO;
    // Any other outcome empties the cause, so an earlier timeout's text does not outlast the next
    // call that reads the status.
    cause = timedOut ? "No answer from the DQ2270 within 3 s" : "";
  }

  // Held as long as the driver, because the pointers in lib_ lead into this library's code.
  std::unique_ptr<SharedLibrary> library_;
  LibraryCalls lib_;
  std::map<std::string, int> open_;  // names found, with their descriptors
};

}  // namespace

std::unique_ptr<GpibDriver> makeLinuxGpibDriver(std::string& errorText) {
  std::string reason;
  // RTLD_NOW makes unresolved symbols fail here instead of at a first call during a transfer;
  // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later.
  std::unique_ptr<SharedLibrary> library =
      openSharedLibrary(kLibraryName, RTLD_NOW | RTLD_LOCAL, reason);
  if (!library) {
    errorText = oneLine(std::string("linux-gpib: cannot load ") + kLibraryName + ": " + reason);
    return nullptr;
  }
  LibraryCalls calls;
  std::string missing;
  // Only borrowed for the lookups; ownership stays with library, which moves into the driver at
  // the end or is released on an early return.
  void* handle = library->handle;
  lookUp(handle, "ibfind", calls.ibfind, missing);
  lookUp(handle, "ibpad", calls.ibpad, missing);
  lookUp(handle, "ibsad", calls.ibsad, missing);
  lookUp(handle, "ibclr", calls.ibclr, missing);
  lookUp(handle, "ibwrt", calls.ibwrt, missing);
  lookUp(handle, "ibrd", calls.ibrd, missing);
  lookUp(handle, "ibrsp", calls.ibrsp, missing);
  lookUp(handle, "ibtmo", calls.ibtmo, missing);
  lookUp(handle, "ibeos", calls.ibeos, missing);
  lookUp(handle, "ThreadIbsta", calls.threadIbsta, missing);
  lookUp(handle, "ThreadIberr", calls.threadIberr, missing);
  lookUp(handle, "ThreadIbcnt", calls.threadIbcnt, missing);
  // One test covers all the lookups above, since each failure leaves a name here.
  if (!missing.empty()) {
    errorText = std::string("linux-gpib: ") + kLibraryName + " has no function " + missing;
    return nullptr;
  }
  return std::make_unique<LinuxGpibDriver>(std::move(library), calls);
}

}  // namespace dq
