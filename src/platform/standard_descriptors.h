#pragma once
// Standard input, output and error that the program was started without. A descriptor 0,
// 1 or 2 left closed would be taken by the next file, pipe or socket the program opens,
// and a record meant for standard output would go into it; so before anything else opens
// a file, each closed one is noted and opened on /dev/null.
namespace dq {

struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Notes which of descriptors 0 to 2 are closed and opens /dev/null onto each of them.
ClosedStandardDescriptors openClosedStandardDescriptors();

}  // namespace dq
