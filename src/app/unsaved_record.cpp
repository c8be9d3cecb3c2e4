#include "app/unsaved_record.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/files/file_system.h"

namespace dq {

std::string keepUnsavedRecord(std::string_view text, std::int64_t utcSeconds, int& errnoValue) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  const std::time_t time = static_cast<std::time_t>(utcSeconds);
  std::tm parts{};
  char stamp[32] = "00000000T000000";
  if (gmtime_r(&time, &parts) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &parts);
  }
  path += "dq2270-unsaved-" + std::string(stamp) + "-XXXXXX.csv";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  FileDescriptor file(::mkstemps(name.data(), 4));
  if (!file.isOpen()) {
    errnoValue = errno;
    return {};
  }
  path.assign(name.data());
  while (!text.empty()) {
    const ssize_t written = ::write(file.get(), text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      errnoValue = errno;
      ::unlink(path.c_str());
      return {};
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  errnoValue = ::fsync(file.get()) == 0 ? file.close() : errno;
  if (errnoValue != 0) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace dq
