#include "platform/files/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace dq {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  close();
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(release());
  // After EINTR the descriptor is gone on Linux; nothing was lost for a read or for a
  // file that was flushed before.
  return result == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace dq
