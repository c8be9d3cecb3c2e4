/*
 * Launches a child with posix_spawnp and reaps it with waitpid; the pid from startProgram goes to
 * waitForProgram, and an ended child stays a zombie until then.
 */
#include "platform/child_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace dq {

StartedProgram startProgram(const std::vector<std::string>& argv) {
  StartedProgram started;
  if (argv.empty()) {
    started.error = ENOENT;
    return started;
  }
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    started.error = ENOMEM;
    return started;
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU,
                  SIGWINCH, SIGCONT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGXFSZ}) {
    sigaddset(&defaults, sig);
  }
  // An exec keeps the signal mask and ignored signals, so both are reset; without the flags
  // neither setting would apply.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // posix_spawnp takes writable pointers ended by a null; these point into words, which must stay
  // unchanged until it returns.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // The C library's spawn reports a failed exec as its result, as errno would have said.
  const int result =
      posix_spawnp(&pid, pointers[0], nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    started.error = result;
  } else {
    started.pid = pid;
  }
  return started;
}

// The result is the raw wait status, to be read with WIFEXITED and its kin.
int waitForProgram(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace dq
