#include <utility>

#include "platform/library.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

HMODULE Module(void* handle) { return static_cast<HMODULE>(handle); }

}  // namespace

std::string SharedLibraryFileName(const std::string& stem) { return stem + ".dll"; }

std::optional<SharedLibrary> SharedLibrary::Load(const std::string& pathOrName) {
  if (pathOrName.empty()) return std::nullopt;
  std::string name = pathOrName;
  const bool hasPath = name.find_first_of("/\\") != std::string::npos;
  for (char& c : name) {
    if (c == '/') c = '\\';  // the loader takes only "\" in paths
  }
  // A library given by path finds its own dependencies beside it. A failed
  // load reports through the return value, never through a dialog box.
  const DWORD flags = hasPath ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  DWORD previousMode = 0;
  const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE module = ::LoadLibraryExW(win32::WideText(name).c_str(), nullptr, flags);
  if (quiet) ::SetThreadErrorMode(previousMode, nullptr);
  if (!module) return std::nullopt;
  return SharedLibrary(module);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::FreeLibrary(Module(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::FreeLibrary(Module(handle_));
}

void* SharedLibrary::FindAddress(const std::string& name) const {
  if (!handle_ || name.empty()) return nullptr;
  // GetProcAddress reads the library's own export table, but an export may
  // be forwarded to another library; only code inside this one counts.
  FARPROC function = ::GetProcAddress(Module(handle_), name.c_str());
  if (!function) return nullptr;
  void* address = reinterpret_cast<void*>(function);
  HMODULE holder = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &holder)) {
    return nullptr;
  }
  return holder == Module(handle_) ? address : nullptr;
}

}  // namespace kovra
