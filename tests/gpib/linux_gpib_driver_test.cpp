// The linux-gpib backend against a stand-in libgpib.so.0 that records the calls and plays
// back scripted status words (tests/gpib/stand_in).
#include "gpib/linux_gpib_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Declared outside namespace dq because the C library defines it globally; inside, it would name a
// different variable and fail to link.
extern char** environ;

namespace dq {
namespace {

#ifndef DQ_GPIB_STAND_IN_DIR
// Must be a string literal, since the message in SetUp joins it to its neighbours at compile time.
#define DQ_GPIB_STAND_IN_DIR "(the stand-in's build directory)"
#endif

// Bits of ibsta, combined with |: a timeout is 0x8000 | 0x4000 = 0xC000. kErr exceeds a signed
// 16-bit value, so the comparisons need a status word that is not sign-extended.
constexpr int kCmpl = 0x100;
constexpr int kEnd = 0x2000;
constexpr int kTimo = 0x4000;
constexpr int kErr = 0x8000;

// The stand-in's controls, looked up in the library the backend loads.
struct StandIn {
  void* handle = nullptr;
  void (*reset)() = nullptr;
  void (*script)(int, int, int) = nullptr;
  void (*setReadData)(const char*, long) = nullptr;
  void (*setPollByte)(int) = nullptr;
  const char* (*calls)() = nullptr;

  // Loading the same library name again yields the instance already in the process, so these
  // controls act on the state the backend sees. A libgpib without the control functions makes this
  // return false, and the tests stop before using it.
  bool load() {
    handle = ::dlopen("libgpib.so.0", RTLD_NOW);
    if (handle == nullptr) return false;
    reset = reinterpret_cast<void (*)()>(::dlsym(handle, "gpibStandInReset"));
    script = reinterpret_cast<void (*)(int, int, int)>(::dlsym(handle, "gpibStandInScript"));
    setReadData =
        reinterpret_cast<void (*)(const char*, long)>(::dlsym(handle, "gpibStandInSetReadData"));
    setPollByte = reinterpret_cast<void (*)(int)>(::dlsym(handle, "gpibStandInSetPollByte"));
    calls = reinterpret_cast<const char* (*)()>(::dlsym(handle, "gpibStandInCalls"));
    return reset && script && setReadData && setPollByte && calls;
  }
  ~StandIn() {
    if (handle != nullptr) ::dlclose(handle);
  }
};

class LinuxGpibDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the null function pointers are not
    // called.
    ASSERT_TRUE(standIn.load()) << "the stand-in libgpib.so.0 is not on LD_LIBRARY_PATH (run "
                                   "through ctest, or set LD_LIBRARY_PATH=" DQ_GPIB_STAND_IN_DIR
                                   ")";
    // Comes before the backend is made: the call log must be empty while seen is 0, or calls of an
    // earlier test would show up in this one.
    standIn.reset();
    std::string error;
    driver = makeLinuxGpibDriver(error);
    ASSERT_TRUE(driver) << error;
  }
  // The calls recorded since the last look.
  std::string takeCalls() {
    std::string all = standIn.calls();
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  int openDevice() {
    const int ud = driver->ibfind("ZARDEV1");
    // Drops the set-up calls, so that a test's next look shows only its own.
    takeCalls();
    return ud;
  }

  // Declared before driver and so destroyed after it: the library stays loaded while the backend
  // shuts down.
  StandIn standIn;
  std::unique_ptr<GpibDriver> driver;
  std::size_t seen = 0;
};

TEST_F(LinuxGpibDriverTest, FindSetsTimeoutAndBinaryReadsOnceAndKeepsTheDescriptor) {
  EXPECT_EQ(driver->ibfind("ZARDEV1"), 7);
  EXPECT_EQ(takeCalls(), "ibfind ZARDEV1\nibtmo 7 12\nibeos 7 0\n");
  // The second find is answered from the kept descriptor: it still sets a completed status but
  // makes no library call.
  EXPECT_EQ(driver->ibfind("ZARDEV1"), 7);
  EXPECT_EQ(driver->lastStatus().ibsta, kCmpl);
  EXPECT_EQ(takeCalls(), "");
}

TEST_F(LinuxGpibDriverTest, UnknownNameFailsWithThePerThreadStatus) {
  standIn.script(kErr, 0, 0);  // the library's answer for a name not in gpib.conf
  EXPECT_EQ(driver->ibfind("NOSUCH"), -1);
  EXPECT_EQ(driver->lastStatus().ibsta, kErr);
  // EDVR is code 0, so the scripted 0 already means this error; only the ERR bit tells it from
  // success.
  EXPECT_EQ(driver->lastStatus().iberr, iberr::EDVR);
  EXPECT_EQ(driver->lastStatus().ibcnt, 0);
  EXPECT_EQ(takeCalls(), "ibfind NOSUCH\n");
}

TEST_F(LinuxGpibDriverTest, PassesCallsThroughAndReportsTheLibrarysStatusWords) {
  const int ud = openDevice();
  driver->ibpad(ud, 3);
  driver->ibsad(ud, 97);
  driver->ibclr(ud);
  driver->ibwrt(ud, "opc on;XYZ ATC");
  EXPECT_EQ(driver->lastStatus().ibsta, kCmpl);
  EXPECT_EQ(driver->lastStatus().ibcnt, 14);
  EXPECT_EQ(takeCalls(), "ibpad 7 3\nibsad 7 97\nibclr 7\nibwrt 7 opc on;XYZ ATC\n");

  // The cause in words: only the time limit that the backend set is known beyond what the
  // status words say.
  struct Case {
    int ibsta, iberr, ibcnt;
    const char* cause;
  };
  const Case cases[] = {
      {kErr | kTimo, iberr::EABO, 0, "No answer from the DQ2270 within 3 s"},  // timeout
      {kErr, iberr::ENOL, 0, ""},                                              // no listener
      {kErr, iberr::EDVR, ENOENT, ""},  // /dev/gpib0 missing: ibcnt holds errno
      {kCmpl | kEnd, 0, 5, ""},
  };
  // The status words must arrive unchanged in each case. The row after the timeout expects an
  // empty cause, so text from the previous call must not linger.
  for (const Case& c : cases) {
    standIn.script(c.ibsta, c.iberr, c.ibcnt);
    driver->ibwrt(ud, "VS1?");
    EXPECT_EQ(driver->lastStatus().ibsta, c.ibsta);
    EXPECT_EQ(driver->lastStatus().iberr, c.iberr);
    EXPECT_EQ(driver->lastStatus().ibcnt, c.ibcnt);
    EXPECT_EQ(driver->lastCause(), c.cause);
  }
}

TEST_F(LinuxGpibDriverTest, ReadFillsTheBufferInPlaceBinaryBytesIncluded) {
  const int ud = openDevice();
  // The length is given because the data holds a zero byte; without it the string would end after
  // four bytes.
  const std::string block("%\x04\x01\x0a\x00\xa5", 6);
  standIn.setReadData(block.data(), static_cast<long>(block.size()));
  standIn.script(kCmpl | kEnd, 0, 6);
  std::string buffer(10, ' ');
  driver->ibrd(ud, buffer);
  EXPECT_EQ(driver->lastStatus().ibsta, kCmpl | kEnd);
  EXPECT_EQ(driver->lastStatus().ibcnt, 6);
  // The four places beyond the six bytes read keep their blanks.
  EXPECT_EQ(buffer, block + "    ");
  EXPECT_EQ(takeCalls(), "ibrd 7 10\n");
}

TEST_F(LinuxGpibDriverTest, SerialPollStoresTheByteOnlyOnSuccess) {
  const int ud = openDevice();
  struct Case {
    int pollByte;
    int ibsta;
    std::int16_t expected;
  };
  const Case cases[] = {
      {82, kCmpl, 82},
      {200, kCmpl, 200},  // a byte above 127 stays positive
      {66, kErr | kTimo, -5},
  };
  for (const Case& c : cases) {
    standIn.setPollByte(c.pollByte);
    standIn.script(c.ibsta, (c.ibsta & kErr) ? iberr::EABO : 0, 0);
    // No status byte can be -5, so finding it afterwards proves nothing was stored. A
    // sign-extended 200 would show as -56.
    std::int16_t value = -5;
    driver->ibrsp(ud, value);
    EXPECT_EQ(driver->lastStatus().ibsta, c.ibsta) << c.pollByte;
    EXPECT_EQ(value, c.expected) << c.pollByte;
  }
}

// Without the library on the search path the backend says so in one line. Run in a child
// process started without LD_LIBRARY_PATH, since the loader reads it once at start.
TEST(LinuxGpibDriverMissing, ReportsAMissingLibraryInOneLine) {
  // The test runs twice: the parent starts its own program with this variable set, and the child
  // takes this branch instead of spawning again. A skip also exits with 0, so the parent then
  // passes.
  if (std::getenv("DQ_LIBGPIB_HIDDEN") != nullptr) {
    std::string error;
    auto driver = makeLinuxGpibDriver(error);
    if (driver) GTEST_SKIP() << "a libgpib.so.0 is installed on this machine";
    EXPECT_NE(error.find("libgpib.so.0"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    return;
  }
  std::vector<std::string> environment = {"DQ_LIBGPIB_HIDDEN=1"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("LD_LIBRARY_PATH=", 0) != 0) environment.push_back(*entry);
  }
  // Filled only once environment is complete: these pointers lead into its strings, and a later
  // push_back could move them. posix_spawn needs the closing null.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The program's own path rather than /proc/self/exe, which under valgrind names the tool.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=LinuxGpibDriverMissing.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int waitStatus = 0;
  ASSERT_EQ(::waitpid(child, &waitStatus, 0), child);
  // A child killed by a signal fails here too, not only one that exits with an error.
  EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0);
}

}  // namespace
}  // namespace dq
