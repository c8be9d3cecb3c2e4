#pragma once
// The operator's shell for a program shown in a desktop window: an interactive shell in a
// terminal emulator window (x-terminal-emulator, else xterm), the message written first.
#include <sys/types.h>

#include <string>
#include <vector>

namespace dq {

// The terminal emulators tried, in order.
std::vector<std::string> shellTerminalEmulators();

// The arguments that start the shell program in the emulator, writing message first:
// EMULATOR -T "DQ2270 shell" -e sh -c 'printf "%s\n" "$1"; exec "$0"' PROGRAM MESSAGE
std::vector<std::string> shellTerminalCommand(const std::string& emulator,
                                              const std::string& program,
                                              const std::string& message);

// 0 when program (a path, or a name looked up in PATH) can be run; else why not (errno).
int whyNotRunnable(const std::string& program);

// Starts the shell in the first emulator that starts. Returns its process id, or -1 with
// the reason (errno) in error when none could be started.
pid_t startShellTerminal(const std::string& program, const std::string& message, int& error);

}  // namespace dq
