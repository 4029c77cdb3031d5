/*
 * Loads shared libraries with dlopen and finds functions that the library itself defines.
 * SharedLibrary owns one handle, hands it over on a move and closes it on destruction, so a
 * moved-from object closes nothing.
 */
#include <dlfcn.h>
#include <link.h>

#include <utility>

#include "platform/library.h"

namespace kovra {

std::string SharedLibraryFileName(const std::string& stem) { return "lib" + stem + ".so"; }

std::optional<SharedLibrary> SharedLibrary::Load(const std::string& pathOrName) {
  if (pathOrName.empty()) return std::nullopt;
  // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps this
  // library's symbols out of later lookups by other libraries.
  void* handle = ::dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::nullopt;
  return SharedLibrary(handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::dlclose(handle_);
}

void* SharedLibrary::FindAddress(const std::string& name) const {
  if (!handle_) return nullptr;
  // dlsym on a handle also searches the library's dependencies; only a
  // definition inside the library itself is one of its functions.
  void* address = ::dlsym(handle_, name.c_str());
  if (!address) return nullptr;
  link_map* own = nullptr;
  if (::dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 || !own) return nullptr;
  Dl_info info{};
  link_map* holder = nullptr;
  if (::dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0) return nullptr;
  // dladdr1 reports the link map of the object that holds the address, and a match with the
  // handle's own map shows the definition lies in this library.
  return holder == own ? address : nullptr;
}

}  // namespace kovra
