/*
 * Implements FileStream on Windows handles. The constructor turns an open mode and a share level
 * into CreateFileW access, disposition and share flags, and CreateUnnamed makes a temporary file
 * that deletes itself. Reads and writes pass an explicit offset built from position_, so the
 * object keeps the stream position, not the handle; that is what lets CopyRange move both
 * positions and put them back. RenameTo, SetSize and the truncation on open all act through the
 * handle with SetFileInformationByHandle. Most methods throw Error on a closed handle.
 */
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/file_stream.h"
#include "platform/native_path.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/unique_name.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

using win32::FailWithCode;
using win32::FailWithLastError;

HANDLE Native(void* handle) { return static_cast<HANDLE>(handle); }

// DenyWrite lets others only read, and Exclusive shares nothing; the final return 0 covers a value
// outside the enum.
DWORD ShareFlags(Share share) {
  switch (share) {
    // Renaming and deleting are shared too: a file open without a hold may be
    // replaced, as it may on Linux.
    case Share::DenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case Share::DenyWrite: return FILE_SHARE_READ;
    case Share::Exclusive: return 0;
  }
  return 0;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Splits a 64-bit position into the two 32-bit halves OVERLAPPED carries: 0x100000010 gives
// OffsetHigh 1 and Offset 0x10. The handles here are not opened for overlapped I/O, so calls given
// it still complete before returning.
OVERLAPPED At(uint64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

}  // namespace

FileStream::FileStream(const std::string& path, OpenMode mode, Share share) : path_(path) {
  IoPoint(IoStep::Open, "Cannot open " + path);
  if (share != Share::DenyNone) IoPoint(IoStep::Lock, "Cannot lock " + path);
  const std::wstring native = win32::WideText(NativePath(path));
  // ReadWrite keeps both defaults: read and write access to a file that must already exist.
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read: access = GENERIC_READ; break;
    case OpenMode::ReadWrite: break;
    // Opened as it is and emptied afterwards: creating it anew would fail
    // on a hidden or system file and drop its attributes.
    case OpenMode::CreateTruncate: disposition = OPEN_ALWAYS; break;
    // A file we create may be renamed while held (RenameTo), which needs
    // the right to delete it.
    case OpenMode::CreateNew: disposition = CREATE_NEW; access |= DELETE; break;
  }
  HANDLE handle = ::CreateFileW(native.c_str(), access, ShareFlags(share), nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    // Another handle's sharing or byte lock is in the way; FileHeldError lets callers tell a held
    // file from other failures.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
      throw FileHeldError("Cannot open " + path + ": it is in use by another process");
    }
    // Opening a folder this way fails as access denied, so that case is checked and named plainly.
    if (err == ERROR_ACCESS_DENIED && IsFolder(native)) throw Error("Cannot open " + path + ": it is a folder");
    FailWithCode("Cannot open", path, err);
  }
  // Stored before truncating so that Close can release the handle if truncating fails.
  handle_ = handle;
  if (mode == OpenMode::CreateTruncate) {
    // A zeroed EndOfFile sets the length to 0 in place.
    FILE_END_OF_FILE_INFO empty{};
    if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof empty)) {
      const DWORD err = ::GetLastError();
      Close();
      FailWithCode("Cannot truncate", path, err);
    }
  }
}

std::unique_ptr<FileStream> FileStream::CreateUnnamed() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW gives the length without the terminator, or the size it needs when the buffer is
  // too small; 0 or anything over MAX_PATH falls back to the current folder.
  std::wstring base = length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring(L".\\");
  const std::string description = "a temporary file in " + win32::NarrowText(base);
  IoPoint(IoStep::Open, "Cannot create " + description);
  // Up to 100 random names are tried; only ERROR_FILE_EXISTS leads to another try, and any other
  // failure stops at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = base + L"kovra-" + win32::UniqueSuffix() + L".tmp";
    // Deleted by the system when the handle closes, also when the process dies.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The stream's path is the description, not the file name, so messages about it name only the
    // folder.
    if (handle != INVALID_HANDLE_VALUE) return std::unique_ptr<FileStream>(new FileStream(description, handle));
    if (::GetLastError() != ERROR_FILE_EXISTS) FailWithLastError("Cannot create a temporary file in", win32::NarrowText(base));
  }
  throw Error("Cannot create " + description);
}

FileStream::~FileStream() { Close(); }

// Clearing handle_ makes a second Close, or the destructor after an explicit Close, do nothing.
void FileStream::Close() {
  if (handle_) {
    ::CloseHandle(Native(handle_));
    handle_ = nullptr;
  }
}

void FileStream::RenameTo(const std::string& newPath) {
  if (!handle_) throw Error("Cannot rename closed file " + path_);
  IoPoint(IoStep::Rename, "Cannot rename " + path_ + " to " + newPath);
  // Through the handle: a file held without FILE_SHARE_DELETE cannot be
  // renamed by its name, not even by the process that holds it.
  const std::wstring target = win32::WideText(NativePath(newPath));
  // FileNameLength counts bytes without the terminating null.
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  // The buffer is counted in uint64_t so the structure is aligned. The division rounds down and
  // the +1 makes up for it, which leaves room for the name and a null terminator that the
  // zero-filled vector supplies.
  std::vector<uint64_t> buffer((offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t)) /
                                   sizeof(uint64_t) + 1);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target.begin(), target.end(), info->FileName);
  if (!::SetFileInformationByHandle(Native(handle_), FileRenameInfo, info, static_cast<DWORD>(buffer.size() *
                                                                                             sizeof(uint64_t)))) {
    throw Error("Cannot rename " + path_ + " to " + newPath + ": " + win32::SystemErrorText(::GetLastError()));
  }
  // path_ changes only once the rename has succeeded.
  path_ = newPath;
}

size_t FileStream::Read(void* buffer, size_t n) {
  if (!handle_) throw Error("Read from closed file " + path_);
  IoPoint(IoStep::Read, "Cannot read " + path_);
  // Capped at 1 GiB per call so the count fits a DWORD; a larger request gets at most that many
  // bytes.
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(n, size_t{1} << 30));
  OVERLAPPED at = At(position_);
  DWORD got = 0;
  if (!::ReadFile(Native(handle_), buffer, wanted, &got, &at)) {
    // A read that starts at or past the end reports ERROR_HANDLE_EOF, and that is returned as 0
    // bytes read.
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    FailWithLastError("Cannot read", path_);
  }
  // The position advances by what was actually read, so a short read leaves it just after those
  // bytes.
  position_ += got;
  return got;
}

void FileStream::Write(const void* buffer, size_t n) {
  if (!handle_) throw Error("Write to closed file " + path_);
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Writes in chunks of at most 1 GiB until every byte is out. A call that writes nothing throws,
  // so the loop cannot spin forever.
  while (n > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, size_t{1} << 30));
    OVERLAPPED at = At(position_);
    DWORD put = 0;
    if (!::WriteFile(Native(handle_), p, chunk, &put, &at)) FailWithLastError("Cannot write", path_);
    if (put == 0) throw Error("Cannot write " + path_ + ": nothing was written");
    p += put;
    n -= put;
    position_ += put;
  }
}

// Asks the file itself, so position_ plays no part.
uint64_t FileStream::Size() const {
  LARGE_INTEGER size{};
  if (!handle_ || !::GetFileSizeEx(Native(handle_), &size)) throw Error("Cannot get the size of " + path_);
  return static_cast<uint64_t>(size.QuadPart);
}

void FileStream::SetSize(uint64_t size) {
  if (!handle_) throw Error("Cannot resize closed file " + path_);
  FILE_END_OF_FILE_INFO end{};
  // Grows or shrinks the file without moving position_.
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(Native(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    FailWithLastError("Cannot resize", path_);
  }
}

void FileStream::Flush() {
  // A handle open for reading only has nothing to write and may not flush.
  if (handle_ && !::FlushFileBuffers(Native(handle_)) && ::GetLastError() != ERROR_ACCESS_DENIED) {
    FailWithLastError("Cannot flush", path_);
  }
}

void FileStream::CopyRange(FileStream& source, uint64_t sourceOffset, uint64_t targetOffset, uint64_t count) {
  if (count == 0) return;
  // The block holds at most 4 MiB. With count 10 MiB, the chunks are 4, 4 and 2 MiB.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(count, uint64_t{4} << 20)));
  // Both positions are pointed at the given offsets for the copy and restored afterwards, on
  // success and on failure alike, so callers' positions are unchanged.
  const uint64_t savedSource = source.position_, savedTarget = position_;
  source.position_ = sourceOffset;
  position_ = targetOffset;
  try {
    while (count > 0) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, block.size()));
      source.ReadExact(block.data(), chunk);
      Write(block.data(), chunk);
      count -= chunk;
    }
  } catch (...) {
    source.position_ = savedSource;
    position_ = savedTarget;
    throw;
  }
  source.position_ = savedSource;
  position_ = savedTarget;
}

}  // namespace kovra
