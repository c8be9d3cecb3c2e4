#pragma once
// The byte stream to a Prologix-style adapter: a TCP connection (GPIB-ETHERNET) or a
// serial device (GPIB-USB, raw 8N1, 115200 baud unless the target says otherwise). Every
// wait has a deadline and sleeps in poll(); failures are errno values, never exceptions.
#include <chrono>
#include <string>
#include <string_view>

#include "gpib/prologix_target.h"
#include "platform/files/file_descriptor.h"

#include "platform/signals/cancellation.h"

namespace dq {

using LinkClock = std::chrono::steady_clock;
using LinkDeadline = LinkClock::time_point;

// The byte stream as the backend uses it, with the clock its deadlines are on; tests put
// a scripted adapter on a manual clock behind it.
class AdapterLink {
 public:
  virtual ~AdapterLink() = default;
  virtual LinkDeadline now() const = 0;
  virtual bool isOpen() const = 0;
  virtual bool isSerial() const = 0;
  // "HOST:PORT" or the device path, for the causes of failures.
  virtual std::string name() const = 0;
  // Connects (or opens the serial device); 0, or the errno of the failure (ETIMEDOUT when
  // the deadline passed first).
  virtual int open(LinkDeadline deadline) = 0;
  virtual void close() = 0;
  // What waits on the open connection, found without waiting: nothing, bytes to read, or
  // the peer's close; unknown where the link cannot tell.
  enum class Waiting { unknown, nothing, bytes, closedByPeer };
  virtual Waiting waiting() const { return Waiting::unknown; }
  // Sends every byte; 0 or errno.
  virtual int send(std::string_view bytes, LinkDeadline deadline) = 0;
  // Waits until bytes arrive or the deadline passes and appends what arrived (at most a few
  // kilobytes) to `out`, nothing when the deadline passed. 0, or errno; the peer closing is
  // ECONNRESET. waitFirst: nothing can be there yet (a request was just sent), so the wait
  // comes before the first attempt to read.
  virtual int receive(std::string& out, LinkDeadline deadline, bool waitFirst) = 0;
  // The program's stop, which every wait of the link watches beside its own deadline: a
  // wait under way, and every later one, ends with ECANCELED once the stop is active.
  virtual void watchStop(const Cancellation* stop) { (void)stop; }
};

class PrologixLink final : public AdapterLink {
 public:
  explicit PrologixLink(LinkTarget target) : target_(std::move(target)) {}
  PrologixLink(const PrologixLink&) = delete;
  PrologixLink& operator=(const PrologixLink&) = delete;

  LinkDeadline now() const override { return LinkClock::now(); }
  bool isOpen() const override { return fd_.isOpen(); }
  bool isSerial() const override { return !target_.serialPath.empty(); }
  std::string name() const override { return isSerial() ? target_.serialPath : target_.hostText; }
  int open(LinkDeadline deadline) override;
  void close() override;
  Waiting waiting() const override;
  int send(std::string_view bytes, LinkDeadline deadline) override;
  int receive(std::string& out, LinkDeadline deadline, bool waitFirst) override;
  void watchStop(const Cancellation* stop) override { stop_ = stop; }

 private:
  int openSerial();
  int connectTcp(LinkDeadline deadline);

  LinkTarget target_;
  FileDescriptor fd_;
  const Cancellation* stop_ = nullptr;
};

}  // namespace dq
