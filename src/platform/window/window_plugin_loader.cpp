#include "platform/window/window_plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace dq {

std::vector<std::string> windowPluginCandidates(const std::string& programPath) {
  const std::filesystem::path directory = std::filesystem::path(programPath).parent_path();
  return {
      (directory / DQ_WINDOW_PLUGIN_NAME).lexically_normal().string(),
      (directory / DQ_WINDOW_PLUGIN_FROM_BIN / DQ_WINDOW_PLUGIN_NAME).lexically_normal().string(),
  };
}

WindowPlugin loadWindowPlugin(const std::string& programPath, std::string& errorText) {
  WindowPlugin plugin;
  std::string path;
  for (const std::string& candidate : windowPluginCandidates(programPath)) {
    if (::access(candidate.c_str(), F_OK) == 0) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    errorText = kWindowNotInstalled;
    return plugin;
  }
  std::string reason;
  // Global, as when the program linked the window library itself: the desktop libraries
  // behind it find each other's symbols as they would in a linked program. The plugin
  // exports nothing but its entry point, so it adds no names of its own.
  plugin.library = openSharedLibrary(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE, reason);
  if (!plugin.library) {
    errorText = "cannot load the window display " + path + ": " + reason;
    return plugin;
  }
  using Entry = const WindowPluginTable* (*)();
  const auto entry =
      reinterpret_cast<Entry>(::dlsym(plugin.library->handle, DQ_WINDOW_PLUGIN_ENTRY));
  const WindowPluginTable* table = entry != nullptr ? entry() : nullptr;
  if (table == nullptr) {
    errorText = path + " is not the window display of dq2270";
    return plugin;
  }
  if (std::strcmp(table->versionText, DQ_VERSION) != 0) {
    errorText = path + " is the window display of dq2270 " + table->versionText + ", not of " +
                DQ_VERSION + ": install the package dq2270-window of this version";
    return plugin;
  }
  plugin.table = table;
  return plugin;
}

std::string runningProgramPath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace dq
