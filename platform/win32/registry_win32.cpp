/*
 * Reads and writes string values under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. KeyPath first puts
 * each key path into one form. ViewOf then picks the 32-bit or 64-bit registry view that already
 * holds the key, and the key is opened there, or created there when writing. Reading answers
 * nullopt on any failure, while writing raises Error with the system's reason. KeyHandle closes
 * every key it was given when it goes out of scope.
 */
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

// Owns one HKEY. Out lets the open and create calls fill it, and the destructor closes it only
// when it was set.
class KeyHandle {
 public:
  KeyHandle() = default;
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() {
    if (key_) ::RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// "A\\B\" -> "A\B": repeated separators collapsed, ends trimmed, as the
// Linux build reads key paths; the registry itself refuses some of those.
std::wstring KeyPath(const std::string& path) {
  std::string key;
  for (char c : path) {
    // A backslash is kept only after a character that is not one, so "\A\\B\" becomes "A\B\" and
    // then "A\B".
    if (c != '\\' || (!key.empty() && key.back() != '\\')) key += c;
  }
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return win32::WideText(key);
}

// The text before the first zero character, where Windows ends a string.
std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

LSTATUS OpenKey(RegistryRoot root, const std::wstring& path, REGSAM access, KeyHandle& key) {
  return ::RegOpenKeyExW(RootKey(root), path.c_str(), 0, access, key.Out());
}

// The view (KEY_WOW64_32KEY or KEY_WOW64_64KEY) that holds the key: the
// 32-bit one, which the games see, unless only the 64-bit one has it.
REGSAM ViewOf(RegistryRoot root, const std::wstring& path) {
  KeyHandle key;
  if (OpenKey(root, path, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key) == ERROR_SUCCESS) return KEY_WOW64_32KEY;
  KeyHandle other;
  if (OpenKey(root, path, KEY_QUERY_VALUE | KEY_WOW64_64KEY, other) == ERROR_SUCCESS) return KEY_WOW64_64KEY;
  // When neither view holds the key, the 32-bit view is used, so a write creates the key there.
  return KEY_WOW64_32KEY;
}

std::optional<std::string> StringValue(HKEY key, const std::wstring& name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // size is in bytes, and one zeroed wchar_t beyond it is added: 10 bytes give 6 slots, the
    // sixth a terminator.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status =
        ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (status == ERROR_MORE_DATA) continue;  // it grew in between
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // A stored string need not carry its terminator; the buffer has one more.
    std::wstring text(buffer.data(), got / sizeof(wchar_t));
    return win32::NarrowText(text.substr(0, text.find(L'\0')));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Registry::ReadString(RegistryRoot root, const std::string& keyPath,
                                                const std::string& valueName) const {
  const std::wstring path = KeyPath(keyPath);
  // A path made only of separators is empty here and names no key.
  if (path.empty()) return std::nullopt;
  KeyHandle key;
  if (OpenKey(root, path, KEY_QUERY_VALUE | ViewOf(root, path), key) != ERROR_SUCCESS) return std::nullopt;
  return StringValue(key.Get(), win32::WideText(valueName));
}

void Registry::WriteString(RegistryRoot root, const std::string& keyPath, const std::string& valueName,
                           const std::string& value) {
  const std::wstring path = KeyPath(keyPath);
  if (path.empty()) throw Error("no key is named");
  KeyHandle key;
  LSTATUS status = ::RegCreateKeyExW(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | ViewOf(root, path), nullptr, key.Out(), nullptr);
  if (status != ERROR_SUCCESS) {
    throw Error("the key cannot be opened: " + win32::SystemErrorText(static_cast<unsigned long>(status)));
  }
  // Value and name are cut at an embedded zero. The byte count includes one terminating wchar_t,
  // so "abc" stores 8 bytes.
  const std::wstring text = win32::WideText(UpToZero(value));
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  status = ::RegSetValueExW(key.Get(), win32::WideText(UpToZero(valueName)).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  if (status != ERROR_SUCCESS) {
    throw Error("the value cannot be set: " + win32::SystemErrorText(static_cast<unsigned long>(status)));
  }
}

}  // namespace kovra
