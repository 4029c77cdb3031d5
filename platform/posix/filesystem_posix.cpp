/*
 * Gives free functions over paths that check types, create, delete and rename files and folders,
 * compare identities by device and inode, and list folder entries through one shared helper. Files
 * held by another process are detected through a non-blocking flock. Every path passes through
 * NativePath before it reaches the system. Most queries report failure as false, 0 or nullopt,
 * while actions that must succeed throw Error.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/file_mask.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as a file and a dangling link
  // does not.
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDirectories(const std::string& path) {
  std::error_code ec;
  // create_directories makes every missing parent and succeeds when the folder already exists.
  fs::create_directories(NativePath(path), ec);
  if (ec) throw Error("Cannot create " + path + ": " + ec.message());
}

// Probes with a non-blocking exclusive flock on a fresh descriptor. Only EWOULDBLOCK counts as
// held, so a missing or unreadable file reports false, and a successful probe is released by the
// close.
bool IsFileHeld(const std::string& path) {
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool DeleteFile(const std::string& path) {
  std::string native = NativePath(path);
  // Hold the lock while unlinking so another kovra cannot take the file in between.
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // False when the file cannot be opened, is locked by another holder, or cannot be unlinked.
  bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(native.c_str()) == 0;
  ::close(fd);
  return ok;
}

void RenameReplace(const std::string& from, const std::string& to) {
  IoPoint(IoStep::Rename, "Cannot rename " + from + " to " + to);
  // rename replaces an existing target in one step when both names are on the same file system.
  if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) {
    throw Error("Cannot rename " + from + " to " + to + ": " + std::strerror(errno));
  }
}

void SyncDirectory(const std::string& folder) {
  // An empty name means the current directory; syncing a folder writes its entries, such as a new
  // or renamed name, to storage, and failures are ignored.
  std::string native = NativePath(folder.empty() ? std::string(".") : folder);
  int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void ClearReadOnly(const std::string& path) {
  std::string native = NativePath(path);
  struct stat st {};
  // Only the owner's write bit is added; the group and other bits stay as they were.
  if (::stat(native.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
    ::chmod(native.c_str(), st.st_mode | S_IWUSR);
  }
}

void CopyOwnerAndMode(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(NativePath(from).c_str(), &st) != 0) return;
  std::string target = NativePath(to);
  // Owner and group first: changing them may clear set-id bits.
  if (::chown(target.c_str(), st.st_uid, st.st_gid) != 0) {
    // If the owner cannot be set, the group alone is tried, with -1 leaving the owner unchanged,
    // and that result is ignored.
    [[maybe_unused]] int ignored = ::chown(target.c_str(), static_cast<uid_t>(-1), st.st_gid);
  }
  // 07777 keeps the permission, set-id and sticky bits and drops the file type bits.
  if (::chmod(target.c_str(), st.st_mode & 07777) != 0) {
    throw Error("Cannot set the permissions of " + to + ": " + std::strerror(errno));
  }
}

// Two paths name the same file when device and inode match, as with a hard link and its original;
// if either stat fails, the answer is false.
bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(NativePath(a).c_str(), &first) == 0 && ::stat(NativePath(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  // A missing path, or one that runs through something that is not a folder, is reported as absent
  // rather than as an error.
  if (::stat(NativePath(path.empty() ? "." : path).c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw Error("Cannot look at " + path + ": " + std::strerror(errno));
  }
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<std::string> LinkTargetOf(const std::string& path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st {};
  if (native.empty() || ::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  // A link's st_size is its target's length, with 255 used when it reports 0; readlink adds no
  // terminator, so its returned length sets the string's size.
  std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
  const ssize_t length = ::readlink(native.c_str(), buffer.data(), buffer.size());
  if (length < 0) return std::string("(a target that cannot be read)");
  return std::string(buffer.data(), static_cast<size_t>(length));
}

uint64_t NameCountOf(const std::string& path) {
  struct stat st {};
  // Counts the names linked to the file, and gives 0 when it cannot be looked at.
  if (::stat(NativePath(path).c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_nlink);
}

uint64_t FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) {
    throw Error("Cannot get the size of " + path + ": " + std::strerror(errno));
  }
  return static_cast<uint64_t>(st.st_size);
}

void TruncateFile(const std::string& path, uint64_t size) {
  if (::truncate(NativePath(path).c_str(), static_cast<off_t>(size)) != 0) {
    throw Error("Cannot resize " + path + ": " + std::strerror(errno));
  }
}

namespace {

void SortIgnoringCase(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
}

// Calls `visit` with each entry of `folder`: none when it is missing, an
// error when it is there and cannot be read to the end.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  IoPoint(IoStep::List, "Cannot read the folder " + folder);
  std::error_code ec;
  fs::directory_iterator it(NativePath(folder.empty() ? std::string(".") : folder), ec), end;
  // A missing folder, or a path through something that is not a folder, gives no entries rather
  // than an error.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return;
  // The loop stops at the first error, which is then thrown below.
  for (; !ec && it != end; it.increment(ec)) visit(*it);
  if (ec) throw Error("Cannot read the folder " + folder + ": " + ec.message());
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask, MaskSyntax syntax) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](const fs::directory_entry& entry) {
    std::error_code typeError;
    // is_regular_file follows links, so a link to a file is listed here, while ListFolders skips
    // links.
    if (!entry.is_regular_file(typeError)) return;
    std::string name = entry.path().filename().string();
    if (MatchesMask(name, mask, syntax)) names.push_back(std::move(name));
  });
  SortIgnoringCase(names);
  return names;
}

std::vector<std::string> ListFolders(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](const fs::directory_entry& entry) {
    std::error_code typeError;
    if (entry.is_symlink(typeError) || !entry.is_directory(typeError)) return;
    std::string name = entry.path().filename().string();
    if (MatchesMask(name, mask, MaskSyntax::WildcardsOnly)) names.push_back(std::move(name));
  });
  SortIgnoringCase(names);
  return names;
}

void RenameFolder(const std::string& from, const std::string& to) {
  IoPoint(IoStep::Rename, "Cannot rename " + from + " to " + to);
  const std::string target = NativePath(to);
  struct stat existing {};
  // Any existing target is refused, even a dangling link, because rename would silently replace an
  // empty folder.
  if (::lstat(target.c_str(), &existing) == 0) throw Error("Cannot rename " + from + " to " + to + ": it exists");
  if (::rename(NativePath(from).c_str(), target.c_str()) != 0) {
    throw Error("Cannot rename " + from + " to " + to + ": " + std::strerror(errno));
  }
}

std::string ProgramPath() {
  std::error_code ec;
  // Reads the executable's path from /proc/self/exe, and any error yields an empty string.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // Falls back to "." when the current directory cannot be read.
  return ec ? std::string(".") : cwd.string();
}

}  // namespace kovra
