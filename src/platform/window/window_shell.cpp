/*
 * Opens the operator's shell in a terminal emulator window. startShellTerminal builds a command
 * line for each emulator in turn and stops at the first that starts. It does not check the shell
 * program itself, since an emulator can start although that program cannot; whyNotRunnable answers
 * that separately, without starting anything.
 */
#include "platform/window/window_shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/child_program.h"

namespace dq {
namespace {

int checkFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  // Directories usually carry execute permission too, so the access check alone would accept one.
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
  // The words after the script become $0 and $1, so sh never parses program or message as script
  // text, and blanks or quotes in them survive.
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
    // An empty entry, as in "/bin::/usr/bin", means the current directory.
    if (dir.empty()) dir = ".";
    const int error = checkFile(dir + "/" + program);
    if (error == 0) return 0;
    // With PATH "/a:/b", a file without execute permission in /a and none in /b gives EACCES, not
    // ENOENT.
    if (error != ENOENT && firstError == ENOENT) firstError = error;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return firstError;
}

pid_t startShellTerminal(const std::string& program, const std::string& message, int& error) {
  error = ENOENT;
  for (const std::string& emulator : shellTerminalEmulators()) {
    const StartedProgram started = startProgram(shellTerminalCommand(emulator, program, message));
    if (started.pid >= 0) {
      error = 0;
      return started.pid;
    }
    // Keep the first real reason; a missing emulator only matters when all are missing.
    if (error == ENOENT) error = started.error;
  }
  return -1;
}

}  // namespace dq
