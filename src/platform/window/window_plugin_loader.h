#pragma once
// Finds and loads the desktop window's plugin, dq2270-window.so, when the window is asked
// for, so that the program itself links no desktop library: it is looked for next to the
// program (the build tree), then where the package dq2270-window installs it, relative to
// the program's own directory.
#include <memory>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "platform/window/window_plugin.h"

namespace dq {

// The line that names the package to install when the plugin is not there.
inline constexpr const char* kWindowNotInstalled =
    "the window display is not installed: install the package dq2270-window";

struct WindowPlugin {
  // Loaded with RTLD_NODELETE: the code stays mapped after the handle is closed, since
  // what the plugin made (the presenter) may outlive this record.
  std::unique_ptr<SharedLibrary> library;
  const WindowPluginTable* table = nullptr;  // null when it could not be loaded
};

// The files looked for, first to last, for the program at programPath.
std::vector<std::string> windowPluginCandidates(const std::string& programPath);

// Loads the first candidate that exists. Without one, errorText is kWindowNotInstalled;
// a plugin that does not load, lacks the entry point or comes from another version of the
// program is refused with a one-line reason that names its file.
WindowPlugin loadWindowPlugin(const std::string& programPath, std::string& errorText);

// The running program's own file (/proc/self/exe), or "" when it cannot be read.
std::string runningProgramPath();

}  // namespace dq
