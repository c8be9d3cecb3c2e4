#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dq {
namespace {

bool isClosed(int fd) {
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// Opens /dev/null onto the descriptor, which is closed (open takes the lowest free one).
void fillWithNull(int fd) {
  const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
  if (opened < 0 || opened == fd) return;
  ::dup2(opened, fd);
  ::close(opened);
}

}  // namespace

ClosedStandardDescriptors openClosedStandardDescriptors() {
  ClosedStandardDescriptors closed;
  closed.input = isClosed(STDIN_FILENO);
  closed.output = isClosed(STDOUT_FILENO);
  closed.error = isClosed(STDERR_FILENO);
  if (closed.input) fillWithNull(STDIN_FILENO);
  if (closed.output) fillWithNull(STDOUT_FILENO);
  if (closed.error) fillWithNull(STDERR_FILENO);
  return closed;
}

}  // namespace dq
