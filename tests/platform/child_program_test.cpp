// A started program gets no blocked signals and the usual actions back, whatever this
// program set up; one that cannot be found says why.
#include "platform/child_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace dq {
namespace {

// The hexadecimal signal set of a /proc/PID/status line ("SigIgn:\t0000000000000004").
unsigned long long signalSet(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":");
  if (at == std::string::npos) return ~0ull;
  return std::strtoull(status.c_str() + at + name.size() + 1, nullptr, 16);
}

TEST(ChildProgram, StartsWithNoBlockedSignalsAndTheUsualActions) {
  char name[] = "/tmp/dq2270-child-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct sigaction ignore {
  }, oldInt{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInt);
  sigset_t blocked, oldMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &blocked, &oldMask);

  const StartedProgram child =
      startProgram({"sh", "-c", std::string("cat /proc/self/status > ") + name});
  ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ASSERT_GE(child.pid, 0) << child.error;
  const int status = waitForProgram(child.pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::ifstream file(name);
  std::stringstream text;
  text << file.rdbuf();
  std::remove(name);
  EXPECT_EQ(signalSet(text.str(), "SigBlk"), 0u);
  EXPECT_EQ(signalSet(text.str(), "SigIgn") & (1ull << (SIGINT - 1)), 0u);
}

TEST(ChildProgram, AProgramThatIsNotThereSaysWhy) {
  const StartedProgram child = startProgram({"dq2270-no-such-program"});
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(child.error, ENOENT);
  EXPECT_EQ(startProgram({}).error, ENOENT);
}

}  // namespace
}  // namespace dq
