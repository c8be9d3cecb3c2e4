#pragma once
// A shared library loaded at run time (dlopen), closed again when the record goes.
#include <memory>
#include <string>

namespace dq {

struct SharedLibrary {
  void* handle = nullptr;
  explicit SharedLibrary(void* h) : handle(h) {}
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
};

// Loads the library (a file name is looked up as the dynamic linker does, a path is
// taken as it is) with dlopen's flags; null with the linker's reason in errorText.
std::unique_ptr<SharedLibrary> openSharedLibrary(const std::string& name, int flags,
                                                 std::string& errorText);

}  // namespace dq
