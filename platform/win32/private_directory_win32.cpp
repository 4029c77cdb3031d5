/*
 * Creates temporary folders that only the current user can open, and removes empty folders that
 * are not links. UserSid reads the account from the process token as SID text. PrivateSecurity
 * builds a security descriptor from it, and CreatePrivateDirectory passes that descriptor to each
 * CreateDirectoryW attempt under a fresh unique name. If no descriptor can be built, creation
 * raises instead of making a folder with inherited access.
 */
#include <vector>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/unique_name.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// After windows.h, which it needs.
#include <sddl.h>

namespace kovra {

namespace {

// The account this process runs as, in its text form ("S-1-5-21-...").
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  win32::UniqueHandle owner(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The call before only asks for the size the TokenUser data needs, so its own failure is
  // expected and only the size is checked.
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  // ConvertSidToStringSidW allocated the text, which is copied here and then released with
  // LocalFree.
  std::wstring sid = text;
  ::LocalFree(text);
  return sid;
}

// A security descriptor that gives the user alone full access, to the
// folder and everything made inside it, inheriting nothing from above.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    const std::wstring sid = UserSid();
    // A failure here or in UserSid leaves descriptor_ null, which CreatePrivateDirectory checks
    // before creating anything.
    if (sid.empty()) return;
    const std::wstring text = L"D:P(A;OICI;FA;;;" + sid + L")";
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
  }
  ~PrivateSecurity() {
    if (descriptor_) ::LocalFree(descriptor_);
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  PSECURITY_DESCRIPTOR Get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

std::string CreatePrivateDirectory(const std::string& parent, const std::string& stem) {
  std::string folder = parent.empty() ? CurrentDirectory() : NativePath(parent);
  // "C:\temp" becomes "C:\temp\". "C:" stays as it is, so the stem names an entry in that drive's
  // current folder.
  if (!folder.empty() && folder.back() != kPathDelimiter && folder.back() != ':') folder += kPathDelimiter;
  PrivateSecurity security;
  if (!security.Get()) win32::FailWithLastError("Cannot create a private temporary folder in", folder);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), security.Get(), FALSE};
  const std::wstring base = win32::WideText(folder + stem);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = base + win32::UniqueSuffix();
    // The returned path ends in the delimiter.
    if (::CreateDirectoryW(path.c_str(), &attributes)) return win32::NarrowText(path) + kPathDelimiter;
    // Only a name clash leads to another attempt. Any other failure raises at once, and after 100
    // clashes the call gives up.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) win32::FailWithLastError("Cannot create a temporary folder in", folder);
  }
  throw Error("Cannot create a temporary folder in " + folder);
}

bool RemoveEmptyDirectory(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring native = win32::WideText(NativePath(path));
  // A link to a folder is not a folder to remove.
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  return ::RemoveDirectoryW(native.c_str()) != 0;
}

}  // namespace kovra
