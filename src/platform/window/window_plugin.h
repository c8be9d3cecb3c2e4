#pragma once
// The desktop window as a plugin (dq2270-window.so, with SDL2): the one C entry point that
// the program looks up after loading it, and the table of functions it returns.
#include <functional>
#include <memory>
#include <string>

#include "platform/presenter.h"

namespace dq {

// The table that the plugin's entry point returns. The program and the plugin pass C++
// objects to each other, so they must come from the same build: versionText says which.
struct WindowPluginTable {
  const char* versionText;  // the project version the plugin was built with
  // True when a desktop display can be reached (see windowDisplayReachable).
  bool (*displayReachable)();
  // Opens the window; F12 calls onScreenshot. Null with a one-line reason on failure.
  std::unique_ptr<Presenter> (*openPresenter)(std::function<void()> onScreenshot,
                                              std::string& errorText);
};

}  // namespace dq

// The entry point's name, as the program looks it up.
#define DQ_WINDOW_PLUGIN_ENTRY "dq2270_window_plugin"

extern "C" {
// Defined by the plugin: its table, valid for as long as the plugin is loaded.
const dq::WindowPluginTable* dq2270_window_plugin(void);
}
