#pragma once
// A driver for the command tests: the built-in simulator behind it, and every call noted
// with its arguments (the data written, the size of a read, the status byte polled).
#include <string>
#include <string_view>
#include <vector>

#include "gpib/driver.h"
#include "sim/sim_driver.h"

namespace dq::testing {

// Forwards every call to the simulator and notes it, in order.
class RecordingDriver final : public GpibDriver {
 public:
  explicit RecordingDriver(const SimScenario& scenario) : inner_(scenario) {}

  int ibfind(std::string_view name) override {
    int ud = 0;
    call("ibfind " + std::string(name), [&] { ud = inner_.ibfind(name); });
    return ud;
  }
  void ibpad(int ud, int address) override {
    call("ibpad " + std::to_string(address), [&] { inner_.ibpad(ud, address); });
  }
  void ibsad(int ud, int address) override {
    call("ibsad " + std::to_string(address), [&] { inner_.ibsad(ud, address); });
  }
  void ibclr(int ud) override {
    call("ibclr", [&] { inner_.ibclr(ud); });
  }
  void ibwrt(int ud, std::string_view data) override {
    call("ibwrt " + std::string(data), [&] { inner_.ibwrt(ud, data); });
  }
  void ibrd(int ud, std::span<char> buffer) override {
    call("ibrd " + std::to_string(buffer.size()), [&] { inner_.ibrd(ud, buffer); });
  }
  void ibrsp(int ud, std::int16_t& statusByte) override {
    call("ibrsp", [&] { inner_.ibrsp(ud, statusByte); });
    calls.back() += " -> " + std::to_string(statusByte);
  }

  std::vector<std::string> calls;

 private:
  template <typename Call>
  void call(std::string text, Call&& run) {
    run();
    status = inner_.lastStatus();
    cause = inner_.lastCause();
    calls.push_back(std::move(text));
  }

  SimDriver inner_;
};

}  // namespace dq::testing
