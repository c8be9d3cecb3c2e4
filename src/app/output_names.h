#pragma once
// The files a command writes its records to, and their names: "-" for standard output, and a
// series numbered by a mark in the name: "{n}" (w1.csv, w2.csv, ...) or "{n:0W}", the
// number in W digits with leading zeros, W 1 to 9 ("{n:04}": w0001.csv).
#include <string>
#include <string_view>

namespace dq {

inline constexpr std::string_view kStandardOutputName = "-";

// Why the name's number marks are refused (a "{n:" that is not "{n:0W}"), or empty.
std::string numberMarkProblem(std::string_view name);
// The name holds a number mark.
bool isNumberedName(std::string_view name);
// The name with every number mark replaced by the number.
std::string numberedName(std::string_view name, long number);

// Why the file cannot take what a command writes, found by looking at it and its folder
// before anything is sent (nothing is created): another user's link on the way in a
// shared folder, a missing folder, one that takes no new files, a folder, device, FIFO or
// socket in place of the file. Empty when it can.
std::string outputFileProblem(const std::string& name);
// The same for a file a command reads: a folder, device, FIFO or socket. Empty otherwise
// (also when there is no such file, which opening it tells).
std::string inputFileProblem(const std::string& name);

}  // namespace dq
