/*
 * Holds a per-thread pointer that nested scopes replace and restore, innermost first.
 */
#include "platform/files/file_faults.h"

namespace dq {
namespace {

thread_local const FileFaults* current = nullptr;

}  // namespace

ScopedFileFaults::ScopedFileFaults(const FileFaults& faults) : previous_(current) {
  // Stores the address, not a copy: the faults must outlive this scope.
  current = &faults;
}

ScopedFileFaults::~ScopedFileFaults() {
  current = previous_;
}

int injectedFileFault(int FileFaults::*which) {
  return current != nullptr ? current->*which : 0;
}

}  // namespace dq
