// The --trace wrapper: one line per driver call with the time, the call and its
// arguments, the data written or read, the status words afterwards and how long the call
// took, in the format of docs/trace.md.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "gpib/backends.h"
#include "platform/signals/ending_signals.h"

namespace dq {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Text: every byte printable ASCII, or CR, LF or TAB.
bool isText(std::string_view data) {
  for (char c : data) {
    const auto code = static_cast<unsigned char>(c);
    if ((code < 32 && c != '\r' && c != '\n' && c != '\t') || code >= 127) return false;
  }
  return true;
}

std::string quoted(std::string_view data) {
  std::string text = "\"";
  for (char c : data) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// Any bytes: "<" two upper-case hexadecimal digits per byte, separated by blanks, ">".
std::string hex(std::string_view data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "<";
  for (std::size_t k = 0; k < data.size(); ++k) {
    const auto code = static_cast<unsigned char>(data[k]);
    if (k > 0) text += ' ';
    text += kDigits[code >> 4];
    text += kDigits[code & 0x0F];
  }
  return text + ">";
}

// The data of a write or a read, all of it: text quoted, anything else in hexadecimal.
std::string shown(std::string_view data) {
  return isText(data) ? quoted(data) : hex(data);
}

// How many of the bytes asked for a read stored: ibcnt, but none when a system error
// (EDVR) has put an error number there.
std::size_t bytesRead(const StatusWords& status, std::size_t asked) {
  if ((status.ibsta & ibsta::ERR) != 0 && status.iberr == iberr::EDVR) return 0;
  return std::min(static_cast<std::size_t>(std::max<int>(0, status.ibcnt)), asked);
}

class TracingDriver final : public GpibDriver {
 public:
  TracingDriver(std::unique_ptr<GpibDriver> inner, std::FILE* file, std::string path)
      : inner_(std::move(inner)), file_(file), path_(std::move(path)) {}
  // A trace that could not be written is said once, at the end, on standard error (the
  // screen is given back by then).
  ~TracingDriver() override {
    if (!writeFailure_.empty()) {
      std::fprintf(stderr, "dq2270: the trace %s could not be written (%s); it ends there\n",
                   path_.c_str(), writeFailure_.c_str());
    }
  }

  int ibfind(std::string_view name) override {
    int ud = 0;
    traced(
        "ibfind(" + quoted(name) + ")", [&] { ud = inner_->ibfind(name); },
        [&] { return " -> ud=" + std::to_string(ud); });
    return ud;
  }
  void ibpad(int ud, int address) override {
    traced(call("ibpad", ud, std::to_string(address)), [&] { inner_->ibpad(ud, address); });
  }
  void ibsad(int ud, int address) override {
    traced(call("ibsad", ud, std::to_string(address)), [&] { inner_->ibsad(ud, address); });
  }
  void ibclr(int ud) override {
    traced("ibclr(ud=" + std::to_string(ud) + ")", [&] { inner_->ibclr(ud); });
  }
  void ibwrt(int ud, std::string_view data) override {
    traced(call("ibwrt", ud, shown(data)), [&] { inner_->ibwrt(ud, data); });
  }
  void ibrd(int ud, std::span<char> buffer) override {
    traced(
        call("ibrd", ud, std::to_string(buffer.size())), [&] { inner_->ibrd(ud, buffer); },
        [&] {
          const std::size_t got = bytesRead(inner_->status, buffer.size());
          return " -> " + shown(std::string_view(buffer.data(), got));
        });
  }
  void ibrdi(int ud, std::span<std::int16_t> storage, std::size_t count) override {
    traced(
        call("ibrdi", ud, std::to_string(count)), [&] { inner_->ibrdi(ud, storage, count); },
        [&] {
          // The bytes in arrival order: the low-order byte of each element first.
          const std::size_t got = bytesRead(inner_->status, std::min(count, storage.size() * 2));
          std::string bytes(got, '\0');
          for (std::size_t k = 0; k < got; ++k) {
            const auto element = static_cast<std::uint16_t>(storage[k / 2]);
            bytes[k] = static_cast<char>(k % 2 == 0 ? element & 0xFF : element >> 8);
          }
          return " -> " + shown(bytes);
        });
  }
  void ibrsp(int ud, std::int16_t& statusByte) override {
    traced(
        "ibrsp(ud=" + std::to_string(ud) + ")", [&] { inner_->ibrsp(ud, statusByte); },
        [&] { return " -> spr=" + std::to_string(statusByte); });
  }

 private:
  static std::string call(const char* name, int ud, const std::string& argument) {
    return std::string(name) + "(ud=" + std::to_string(ud) + ", " + argument + ")";
  }

  template <typename Call>
  void traced(const std::string& what, Call&& run) {
    traced(what, std::forward<Call>(run), [] { return std::string(); });
  }

  template <typename Call, typename Result>
  void traced(const std::string& what, Call&& run, Result&& result) {
    const auto wall = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    // The program changes the status words and the cause too (iberr := 0 after a report):
    // the wrapped driver starts each call from them, as it would without the trace.
    inner_->status = status;
    inner_->cause = cause;
    run();
    const auto took = std::chrono::steady_clock::now() - start;
    status = inner_->status;
    cause = inner_->cause;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() %
        1000;
    const double tookMs = std::chrono::duration<double, std::milli>(took).count();
    if (!file_) return;  // the trace failed earlier and is closed
    errno = 0;
    const int printed =
        std::fprintf(file_.get(), "%s.%03d %s%s ibsta=0x%04X iberr=%d ibcnt=%d (%.1f ms)\n", stamp,
                     static_cast<int>(ms), what.c_str(), result().c_str(), status.ibsta,
                     status.iberr, status.ibcnt, tookMs);
    if (printed < 0 || std::fflush(file_.get()) != 0) {
      // A reader of the pipe that went away (EPIPE), a full disk, a file-size limit: the
      // program goes on without its trace.
      writeFailure_ = errno != 0 ? std::strerror(errno) : "write failed";
      file_.reset();
    }
  }

  std::unique_ptr<GpibDriver> inner_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string path_;
  std::string writeFailure_;  // why the trace stopped, empty while it is written
};

}  // namespace

std::unique_ptr<GpibDriver> makeTracingDriver(std::unique_ptr<GpibDriver> inner,
                                              const std::string& path, std::string& errorText) {
  // The open does not wait: a FIFO that no one reads is refused at once (ENXIO) instead
  // of holding up the start. Writes wait as usual once it is open.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    errorText = "cannot open trace file " + path;
    if (errno == ENXIO) errorText += ": it is a FIFO that no process reads";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    errorText = "cannot open trace file " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // A reader of the trace that goes away makes the trace's writes fail (EPIPE); it must
  // not end the program, with or without a screen that handles the signals.
  keepOwnWriteSignalsFromEnding();
  return std::make_unique<TracingDriver>(std::move(inner), file, path);
}

}  // namespace dq
