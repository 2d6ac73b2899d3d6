/*
 * Ties a dlopen handle to an object's lifetime; functions found through it must not be called
 * after its destruction.
 */
#include "platform/forms/x11/SharedLibrary.h"

#include <dlfcn.h>

namespace forms::x11 {

SharedLibrary::SharedLibrary(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_) {
        dlclose(handle_);
    }
}

void* SharedLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace forms::x11
