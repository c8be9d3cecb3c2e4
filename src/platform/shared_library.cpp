/*
 * Ties a dlopen handle to a record whose destructor closes it, so symbols taken from the library
 * must not outlive that record.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace dq {

SharedLibrary::~SharedLibrary() {
  if (handle != nullptr) ::dlclose(handle);
}

std::unique_ptr<SharedLibrary> openSharedLibrary(const std::string& name, int flags,
                                                 std::string& errorText) {
  void* handle = ::dlopen(name.c_str(), flags);
  if (handle == nullptr) {
    // Read once and kept, because dlerror clears the message it returns.
    const char* reason = ::dlerror();
    errorText = reason != nullptr ? reason : "unknown reason";
    return nullptr;
  }
  return std::make_unique<SharedLibrary>(handle);
}

}  // namespace dq
