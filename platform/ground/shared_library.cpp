/*
 * Opens a library and looks up its symbols, turning either failure into an exception.
 */
#include "platform/ground/shared_library.h"

#include <dlfcn.h>

#include <utility>

#include "platform/ground/failure.h"

namespace kartei {

// RTLD_NOW resolves the library's functions here, so a missing one fails the opening, not a later
// call.
SharedLibrary::SharedLibrary(const char* fileName, std::string subject)
    : handle_(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)), subject_(std::move(subject)) {
  if (handle_ == nullptr) failWithDetail(FailureKind::DeviceIOError, subject_ + ": " + dlerror());
}

void* SharedLibrary::symbol(const char* name) const {
  void* found = dlsym(handle_, name);
  if (found == nullptr)
    failWithDetail(FailureKind::DeviceIOError, subject_ + ": " + name + " is missing");
  return found;
}

}  // namespace kartei
