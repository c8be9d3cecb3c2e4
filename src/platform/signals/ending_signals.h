#pragma once
// The signals whose default action ends the program, and how a handler tells their causes
// apart: a hardware fault that comes again by itself, a SIGPIPE or SIGXFSZ raised by the
// program's own write (which must only make that write fail), or a signal sent to end it.
#include <signal.h>

#include <span>

namespace dq {

// Every signal that ends the process by default and can be caught: the terminal ones,
// the crash signals (ILL, TRAP, ABRT, BUS, FPE, SEGV, SYS), the timers, the user signals,
// SIGPIPE, SIGXFSZ and the real-time signals. Built on the first call (not from a handler).
std::span<const int> endingSignals();

// The kernel raised it for a faulting instruction (SEGV, BUS, FPE, ILL, TRAP with a fault
// code): returning from the handler runs the instruction, and so the fault, again.
bool isHardwareFault(int signalNumber, const siginfo_t* info);

// A SIGPIPE (a write to a pipe or socket that no one reads) or SIGXFSZ (a write beyond
// the file-size limit) that the kernel raised for a write of this process: the handler
// returns and the write fails with EPIPE or EFBIG, which its caller reports.
bool isFromOwnWrite(int signalNumber, const siginfo_t* info);

// For a program without the terminal's handlers (the desktop window): SIGPIPE and SIGXFSZ
// raised by its own writes no longer end it; sent by another process they still do. A
// disposition of SIG_IGN that the program was started with is kept.
void keepOwnWriteSignalsFromEnding();

}  // namespace dq
