#include "platform/headless_presenter.h"

#include "platform/signals/cancellation.h"

namespace dq {
namespace {

constexpr char kSpace[] = " ";

}  // namespace

void HeadlessPresenter::waitForInput(Keyboard& keyboard, int timeoutMs) {
  if (timeoutMs < 0) {
    // Every message is acknowledged at once.
    keyboard.keys.emplace_back(kSpace);
    return;
  }
  if (timeoutMs == 0) return;  // only collecting what was typed: nothing is
  sleepUnlessCancelled(stop_, static_cast<double>(timeoutMs) / 1000.0);
}

}  // namespace dq
