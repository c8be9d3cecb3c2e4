// The plugin's entry point: the window presenter of this folder behind the C function that
// the program finds with dlsym once it has loaded dq2270-window.so.
#include "platform/window/window_plugin.h"
#include "platform/window/window_presenter.h"

namespace {

std::unique_ptr<dq::Presenter> openWindow(std::function<void()> onScreenshot,
                                          std::string& errorText) {
  std::unique_ptr<dq::WindowPresenter> window = dq::makeWindowPresenter(errorText);
  if (!window) return nullptr;
  window->onScreenshot = std::move(onScreenshot);
  return window;
}

constexpr dq::WindowPluginTable kTable{DQ_VERSION, &dq::windowDisplayReachable, &openWindow};

}  // namespace

extern "C" __attribute__((visibility("default"))) const dq::WindowPluginTable* dq2270_window_plugin(
    void) {
  return &kTable;
}
