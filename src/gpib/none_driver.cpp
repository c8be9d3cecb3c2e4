// The "none" backend: no GPIB driver answering. ibfind fails as a missing device does
// (ibcnt 2, ENOENT) and every later call fails with EDVR and ibcnt 6.
#include <cerrno>

#include "gpib/backends.h"

namespace dq {
namespace {

class NoneDriver final : public GpibDriver {
 public:
  int ibfind(std::string_view) override {
    fail(ENOENT);
    return -1;
  }
  void ibpad(int, int) override { fail(6); }
  void ibsad(int, int) override { fail(6); }
  void ibclr(int) override { fail(6); }
  void ibwrt(int, std::string_view) override { fail(6); }
  void ibrd(int, std::span<char>) override { fail(6); }
  void ibrsp(int, std::int16_t&) override { fail(6); }

 private:
  void fail(int systemError) {
    status.ibsta = ibsta::ERR;
    status.iberr = iberr::EDVR;
    status.ibcnt = static_cast<std::int16_t>(systemError);
    cause = "no GPIB driver answering";
  }
};

}  // namespace

std::unique_ptr<GpibDriver> makeNoneDriver() {
  return std::make_unique<NoneDriver>();
}

}  // namespace dq
