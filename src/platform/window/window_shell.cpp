#include "platform/window/window_shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace dq {
namespace {

int checkFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EACCES;
  if (::access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

}  // namespace

std::vector<std::string> shellTerminalEmulators() {
  return {"x-terminal-emulator", "xterm"};
}

std::vector<std::string> shellTerminalCommand(const std::string& emulator,
                                              const std::string& program,
                                              const std::string& message) {
  return {emulator, "-T",   "DQ2270 shell", "-e", "sh", "-c", "printf '%s\\n' \"$1\"; exec \"$0\"",
          program,  message};
}

int whyNotRunnable(const std::string& program) {
  if (program.empty()) return ENOENT;
  if (program.find('/') != std::string::npos) return checkFile(program);
  const char* path = std::getenv("PATH");
  const std::string dirs = (path != nullptr && *path != '\0') ? path : "/usr/bin:/bin";
  int firstError = ENOENT;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";
    const int error = checkFile(dir + "/" + program);
    if (error == 0) return 0;
    if (error != ENOENT && firstError == ENOENT) firstError = error;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return firstError;
}

pid_t startShellTerminal(const std::string& program, const std::string& message, int& error) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    error = ENOMEM;
    return -1;
  }
  // The emulator starts with no signals blocked and the usual dispositions, whatever the
  // window library set up for this process.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  error = ENOENT;
  pid_t child = -1;
  for (const std::string& emulator : shellTerminalEmulators()) {
    std::vector<std::string> arguments = shellTerminalCommand(emulator, program, message);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int result =
        posix_spawnp(&pid, emulator.c_str(), nullptr, &attributes, argv.data(), environ);
    if (result == 0) {
      child = pid;
      error = 0;
      break;
    }
    // Keep the first real reason; a missing emulator only matters when all are missing.
    if (error == ENOENT) error = result;
  }
  posix_spawnattr_destroy(&attributes);
  return child;
}

}  // namespace dq
