#pragma once
// Loading a shared library at run time and binding its functions by name.
// Libraries are loaded with all their references resolved at once and their
// symbols kept out of the process's global scope, so a library may export
// names (such as "close") that also exist in the C library without either one
// replacing the other.
#include <memory>
#include <optional>
#include <string>

namespace kovra {

// "qvspbar" -> the platform's file name for that library ("libqvspbar.so").
std::string SharedLibraryFileName(const std::string& stem);

class SharedLibrary {
 public:
  // Loads by full path (anything containing a path separator) or by bare file
  // name, which the system's library search resolves. Returns nullopt when the
  // library cannot be found or loaded (missing file, wrong architecture,
  // unresolved dependency); never raises.
  static std::optional<SharedLibrary> Load(const std::string& pathOrName);

  SharedLibrary(SharedLibrary&&) noexcept;
  SharedLibrary& operator=(SharedLibrary&&) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  // Unloads; the library's functions must not be called afterwards.
  ~SharedLibrary();

  // The function the library itself exports under `name`, or nullptr. A name
  // found only in one of the library's dependencies (the C library's "close"
  // for a library that exports none) does not count.
  template <typename Function>
  Function Find(const std::string& name) const {
    return reinterpret_cast<Function>(FindAddress(name));
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* FindAddress(const std::string& name) const;
  void* handle_ = nullptr;
};

}  // namespace kovra
