// The --trace wrapper: one line per driver call with the time, the call and its
// arguments, the data written or read, the status words afterwards and how long the call
// took, in the format of docs/trace.md; a line with the version and the arguments starts
// each run.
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
#include "gpib/trace_format.h"
#include "platform/files/file_place.h"
#include "platform/signals/ending_signals.h"

namespace dq {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A note's text with every byte that is not printable ASCII as "?".
std::string printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '?';
  }
  return text;
}

// How many of the bytes asked for a read stored: ibcnt, but none when a system error
// (EDVR) has put an error number there.
std::size_t bytesRead(const StatusWords& status, std::size_t asked) {
  if ((status.ibsta & ibsta::ERR) != 0 && status.iberr == iberr::EDVR) return 0;
  return std::min(static_cast<std::size_t>(std::max<int>(0, status.ibcnt)), asked);
}

TraceCall call(TraceCallName name, int ud, std::int64_t number = 0, std::string_view data = {}) {
  return TraceCall{name, ud, number, std::string(data)};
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

  // The line that starts this run's part of the file.
  void writeRunStart(const TraceRunStart& start) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local);
    writeLine(traceRunHeader(start.version, stamp, start.arguments));
  }

  int ibfind(std::string_view name) override {
    int ud = 0;
    traced(
        call(TraceCallName::ibfind, 0, 0, name), [&] { ud = inner_->ibfind(name); },
        [&](RecordedCall& r) { r.ud = ud; });
    return ud;
  }
  void followHeldWords(HeldWords held) override { programHeld_ = std::move(held); }
  void watchStop(Cancellation* stop) override {
    GpibDriver::watchStop(stop);
    inner_->watchStop(stop);
  }
  void ibpad(int ud, int address) override {
    traced(call(TraceCallName::ibpad, ud, address), [&] { inner_->ibpad(ud, address); });
  }
  void ibsad(int ud, int address) override {
    traced(call(TraceCallName::ibsad, ud, address), [&] { inner_->ibsad(ud, address); });
  }
  void ibclr(int ud) override {
    traced(call(TraceCallName::ibclr, ud), [&] { inner_->ibclr(ud); });
  }
  void ibwrt(int ud, std::string_view data) override {
    traced(call(TraceCallName::ibwrt, ud, 0, data), [&] { inner_->ibwrt(ud, data); });
  }
  void ibrd(int ud, std::span<char> buffer) override {
    traced(
        call(TraceCallName::ibrd, ud, static_cast<std::int64_t>(buffer.size())),
        [&] { inner_->ibrd(ud, buffer); },
        [&](RecordedCall& r) {
          r.bytes.assign(buffer.data(), bytesRead(inner_->lastStatus(), buffer.size()));
        });
  }
  void ibrdi(int ud, std::span<std::int16_t> storage, std::size_t count) override {
    traced(
        call(TraceCallName::ibrdi, ud, static_cast<std::int64_t>(count)),
        [&] { inner_->ibrdi(ud, storage, count); },
        [&](RecordedCall& r) {
          // The bytes in arrival order: the low-order byte of each element first.
          const std::size_t got =
              bytesRead(inner_->lastStatus(), std::min(count, storage.size() * 2));
          r.bytes.resize(got);
          for (std::size_t k = 0; k < got; ++k) {
            const auto element = static_cast<std::uint16_t>(storage[k / 2]);
            r.bytes[k] = static_cast<char>(k % 2 == 0 ? element & 0xFF : element >> 8);
          }
        });
  }
  void ibrsp(int ud, std::int16_t& statusByte) override {
    traced(
        call(TraceCallName::ibrsp, ud), [&] { inner_->ibrsp(ud, statusByte); },
        [&](RecordedCall& r) { r.statusByte = statusByte; });
  }

 private:
  template <typename Call>
  void traced(const TraceCall& what, Call&& run) {
    traced(what, std::forward<Call>(run), [](RecordedCall&) {});
  }

  // Runs the call and writes its line; `result` adds what the call gave.
  template <typename Call, typename Result>
  void traced(const TraceCall& what, Call&& run, Result&& result) {
    const auto wall = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    inner_->note.clear();  // a note tells of this call only
    run();
    const auto took = std::chrono::steady_clock::now() - start;
    status = inner_->lastStatus();
    cause = inner_->lastCause();
    // The line shows the words as the program holds them after the call: the program
    // changes them too (iberr := 0 after a report), and a call sets only some of them.
    const bool movesBytes = what.name == TraceCallName::ibwrt || what.name == TraceCallName::ibrd ||
                            what.name == TraceCallName::ibrdi;
    held_ = heldAfterCall(programHeld_ ? programHeld_() : held_, status,
                          movesBytes ? CallKind::transfer : CallKind::control);
    if (!file_) return;  // the trace failed earlier and is closed
    // A note about the call comes on a line of its own before it.
    if (!inner_->note.empty()) writeLine("# " + printable(inner_->note));
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[40];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() %
        1000;
    std::snprintf(stamp + length, sizeof stamp - length, ".%03d", static_cast<int>(ms));
    RecordedCall recorded{what, {}, 0, 0, held_, cause, 0};
    result(recorded);
    writeLine(traceLine(recorded, stamp, std::chrono::duration<double, std::milli>(took).count()));
  }

  void writeLine(const std::string& line) {
    if (!file_) return;
    errno = 0;
    const int printed = std::fprintf(file_.get(), "%s\n", line.c_str());
    if (printed < 0 || std::fflush(file_.get()) != 0) {
      // A reader of the pipe that went away (EPIPE), a full disk, a file-size limit: the
      // program goes on without its trace.
      writeFailure_ = errno != 0 ? std::strerror(errno) : "write failed";
      file_.reset();
    }
  }

  std::unique_ptr<GpibDriver> inner_;
  HeldWords programHeld_;
  StatusWords held_;  // the words the last line showed
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string path_;
  std::string writeFailure_;  // why the trace stopped, empty while it is written
};

}  // namespace

std::unique_ptr<GpibDriver> makeTracingDriver(std::unique_ptr<GpibDriver> inner,
                                              const std::string& path, std::string& errorText,
                                              const std::optional<TraceRunStart>& start) {
  // The open does not wait: a FIFO that no one reads is refused at once (ENXIO) instead
  // of holding up the start. Writes wait as usual once it is open.
  // The path is walked as every file the program writes: another user's link in a shared
  // folder is not followed.
  FileDescriptor opened;
  int error = 0;
  const FileFailure failure = openForAppending(path, O_NONBLOCK | O_NOCTTY, opened, error);
  if (failure) {
    errorText = "cannot open trace file " + path + ": " +
                (failure.cause != nullptr ? std::string(failure.cause)
                 : error == ENXIO         ? "it is a FIFO that no process reads"
                                          : std::strerror(error));
    return nullptr;
  }
  const int fd = opened.release();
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
  auto driver = std::make_unique<TracingDriver>(std::move(inner), file, path);
  if (start) driver->writeRunStart(*start);
  return driver;
}

}  // namespace dq
