/*
 * Deletes a folder tree, refusing the root, the root of a mounted file system, any kept folder and
 * anything that holds one. Examine resolves the name, and Refusal checks it by path and by
 * identity. Refusal then runs a TreeWalk that removes nothing, to find mounts and kept folders
 * anywhere below. DeleteTree repeats those checks, then walks again with removal on. The walk uses
 * descriptors (fstatat, openat, unlinkat) and never follows a link. It stays on the top folder's
 * device and checks that each opened folder is the one it looked at. SystemKeptFolders supplies
 * the usual kept folders: Wine drives, home, current and program folders.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/delete_tree.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

// Closes the descriptor it owns when it leaves scope, also when an Error unwinds the walk; a
// negative value is held but never closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw Error(what + " " + path + ": " + std::strerror(err));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Absolute, "." and ".." resolved by name, no final delimiter ("/" stays).
std::string Lexical(const std::string& path) {
  std::string full = FullNativePath(path);
  while (full.size() > 1 && full.back() == kPathDelimiter) full.pop_back();
  return full;
}

// True only for a path strictly below folder: "/a" holds "/a/b" but neither "/a" nor "/ab".
bool Holds(const std::string& folder, const std::string& path) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == kPathDelimiter;
}

struct Kept {
  std::string path;  // lexical
  std::string what;
  bool exists = false;
  // stat follows links, so id is the folder a kept link leads to; a kept path that is missing or
  // not a folder keeps exists false and is then matched by its lexical path only.
  struct stat id {};  // the folder it leads to, when it exists
};

std::vector<Kept> Prepare(const std::vector<KeptFolder>& folders) {
  std::vector<Kept> kept;
  for (const KeptFolder& folder : folders) {
    if (folder.path.empty()) continue;
    Kept k;
    k.path = Lexical(folder.path);
    k.what = folder.what;
    k.exists = ::stat(k.path.c_str(), &k.id) == 0 && S_ISDIR(k.id.st_mode);
    kept.push_back(std::move(k));
  }
  return kept;
}

// The names in an open folder (without "." and ".."), read before anything
// in it changes.
std::vector<std::string> Names(int folderFd, const std::string& path) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // handed over and folderFd stays open for the fstatat, openat and unlinkat calls that follow.
  int copy = ::dup(folderFd);
  if (copy < 0) Fail("Cannot read", path, errno);
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    int err = errno;
    ::close(copy);
    Fail("Cannot read", path, err);
  }
  std::vector<std::string> names;
  // errno is cleared so that a null readdir can tell the end (errno still 0) from a failure.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) Fail("Cannot read", path, err);
  return names;
}

// Goes through the tree below an open folder without following any link.
// It refuses (raising Error) a folder of another file system or one that is
// a kept folder; when `remove` is set it deletes each entry after looking
// at it, folders after their contents.
class TreeWalk {
 public:
  TreeWalk(const std::vector<Kept>& kept, dev_t device, bool remove) : kept_(kept), device_(device), remove_(remove) {}

  void Walk(int folderFd, const std::string& path) {
    // All names are read before any entry is removed, so deleting does not disturb the listing.
    for (const std::string& name : Names(folderFd, path)) {
      const std::string child = path + kPathDelimiter + name;
      struct stat st {};
      if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry removed by someone else between the listing and now is skipped.
        if (errno == ENOENT) continue;  // gone already
        Fail("Cannot read", child, errno);
      }
      if (S_ISDIR(st.st_mode)) {
        // Every folder is compared with the top folder's device, so a mount point at any depth
        // stops the walk.
        if (st.st_dev != device_) throw Error("it holds the mounted file system " + child);
        for (const Kept& k : kept_) {
          if (k.exists && SameFile(k.id, st)) throw Error("it holds " + k.what + " (" + child + ")");
        }
        // O_NOFOLLOW and O_DIRECTORY make the open fail if the name became a link or a non-folder
        // after fstatat; the fstat comparison then catches a different folder put under the same
        // name.
        Descriptor sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (sub.get() < 0) Fail("Cannot open", child, errno);
        // Swapped for a link or another folder since it was looked at.
        if (::fstat(sub.get(), &opened) != 0 || !SameFile(opened, st)) throw Error(child + " changed while being deleted");
        // Unprotect runs before descending, so a read-only or unsearchable folder can be listed
        // and emptied.
        if (remove_) Unprotect(sub.get(), st, child);
        Walk(sub.get(), child);
        // A folder is removed only after Walk has emptied it through its own descriptor.
        if (remove_ && ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) Fail("Cannot delete", child, errno);
      } else if (remove_ && ::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        Fail("Cannot delete", child, errno);
      }
    }
  }

  // A folder needs reading, writing and searching to be emptied.
  static void Unprotect(int folderFd, const struct stat& st, const std::string& path) {
    // Nothing changes when the owner already has rwx; otherwise the other bits, set-ID and sticky
    // included, are kept and the owner's are added, so mode 0555 becomes 0755.
    if ((st.st_mode & S_IRWXU) != S_IRWXU && ::fchmod(folderFd, (st.st_mode & 07777) | S_IRWXU) != 0) {
      Fail("Cannot unprotect", path, errno);
    }
  }

 private:
  const std::vector<Kept>& kept_;
  dev_t device_;
  bool remove_;
};

// What the path names: the link itself or the folder. nullopt (with the
// reason) when it is neither a folder nor a link to one.
struct Target {
  std::string path;
  struct stat st {};
  bool link = false;
};

// Returns a reason only for problems with the name itself; a link counts only when it leads to a
// folder, and then the link, not the folder, is the target.
std::optional<std::string> Examine(const std::string& folder, Target& target) {
  if (folder.empty()) return "no folder is named";
  target.path = Lexical(folder);
  if (target.path == "/") return "it is the root of the file system";
  if (::lstat(target.path.c_str(), &target.st) != 0) {
    return errno == ENOENT ? std::string("it does not exist") : std::string(std::strerror(errno));
  }
  target.link = S_ISLNK(target.st.st_mode);
  struct stat followed {};
  if (target.link ? ::stat(target.path.c_str(), &followed) != 0 || !S_ISDIR(followed.st_mode)
                  : !S_ISDIR(target.st.st_mode)) {
    return "it is not a folder";
  }
  return std::nullopt;
}

std::optional<std::string> Refusal(const Target& target, const std::vector<Kept>& kept) {
  if (!target.link) {
    struct stat root {}, parent {};
    // Root is also recognised by device and inode, not only by the name "/".
    if (::stat("/", &root) == 0 && SameFile(root, target.st)) return "it is the root of the file system";
    // A parent on another device means the folder is where a file system is mounted.
    if (::stat((target.path + "/..").c_str(), &parent) == 0 && parent.st_dev != target.st.st_dev) {
      return "it is the root of a mounted file system";
    }
  }
  // A link is only a name: removing it touches nothing it leads to, so it
  // is judged by its path alone.
  for (const Kept& k : kept) {
    // A link is refused only when its own path is a kept path; a folder is also refused when it is
    // the same folder as an existing kept one, whatever the spelling.
    if (target.path == k.path || (!target.link && k.exists && SameFile(k.id, target.st))) return "it is " + k.what;
  }
  for (const Kept& k : kept) {
    // Kept paths are compared lexically here, so a kept folder below the target is found by name
    // even when it does not exist.
    if (Holds(target.path, k.path)) return "it holds " + k.what;
  }
  // A link's tree is never walked, since only the link is removed.
  if (target.link) return std::nullopt;
  Descriptor top(::open(target.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (top.get() < 0) return std::string("cannot open it: ") + std::strerror(errno);
  try {
    // The dry walk goes through the whole tree, and its Error message becomes the returned reason.
    TreeWalk(kept, target.st.st_dev, false).Walk(top.get(), target.path);
  } catch (const Error& e) {
    return e.what();
  }
  return std::nullopt;
}

bool IsDriveName(const std::string& name) {
  return name.size() == 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

}  // namespace

std::vector<KeptFolder> SystemKeptFolders() {
  std::vector<KeptFolder> kept;
  const std::string devices = WinePrefix() + "/dosdevices";
  if (DIR* dir = ::opendir(devices.c_str())) {
    std::vector<std::string> drives;
    while (dirent* entry = ::readdir(dir)) {
      if (IsDriveName(entry->d_name)) drives.push_back(entry->d_name);
    }
    ::closedir(dir);
    // Sorting gives the list a fixed order; each drive is kept both as the dosdevices entry and,
    // when realpath resolves it, as the real folder.
    std::sort(drives.begin(), drives.end());
    for (const std::string& drive : drives) {
      const std::string link = devices + "/" + drive;
      kept.push_back({link, "drive " + drive});
      if (char* real = ::realpath(link.c_str(), nullptr)) {
        kept.push_back({real, "drive " + drive});
        std::free(real);
      }
    }
  }
  // $HOME and the account database may name different folders, so both are kept.
  if (const char* home = std::getenv("HOME"); home && *home) kept.push_back({home, "the home folder"});
  if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir) {
    kept.push_back({account->pw_dir, "the home folder"});
  }
  const std::string current = CurrentDirectory();
  kept.push_back({current, "the current folder"});
  // The shell's name for the current folder may go through links; it counts
  // only while it still names the folder the program runs in.
  struct stat shellSt {}, realSt {};
  if (const char* shell = std::getenv("PWD"); shell && *shell && ::stat(shell, &shellSt) == 0 &&
                                              ::stat(current.c_str(), &realSt) == 0 && SameFile(shellSt, realSt)) {
    kept.push_back({shell, "the current folder"});
  }
  if (std::string program = ProgramPath(); !program.empty()) {
    // The folder part keeps its final delimiter, which Lexical drops in Prepare.
    kept.push_back({ExtractFilePath(program), "the program's folder"});
  }
  return kept;
}

std::optional<std::string> DeleteTreeRefusal(const std::string& folder, const std::vector<KeptFolder>& kept) {
  Target target;
  if (auto reason = Examine(folder, target)) return reason;
  return Refusal(target, Prepare(kept));
}

void DeleteTree(const std::string& folder, const std::vector<KeptFolder>& kept) {
  Target target;
  // The checks of DeleteTreeRefusal run again here, right before removal.
  if (auto reason = Examine(folder, target)) throw Error(*reason);
  const std::vector<Kept> prepared = Prepare(kept);
  if (auto reason = Refusal(target, prepared)) throw Error(*reason);
  if (target.link) {
    // A link to a folder is removed as a name, and what it leads to is left untouched.
    if (::unlink(target.path.c_str()) != 0) Fail("Cannot delete", target.path, errno);
    return;
  }
  {
    Descriptor top(::open(target.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (top.get() < 0) Fail("Cannot open", target.path, errno);
    // The opened top must be the one Examine saw with lstat, or nothing is removed.
    if (::fstat(top.get(), &opened) != 0 || !SameFile(opened, target.st)) {
      throw Error(target.path + " changed while being deleted");
    }
    // The top folder gets owner rwx too, as removing its own entries needs write and search on it.
    TreeWalk::Unprotect(top.get(), target.st, target.path);
    TreeWalk(prepared, target.st.st_dev, true).Walk(top.get(), target.path);
  }
  // The inner scope has already closed the top's descriptor; the now empty folder is removed by
  // path, as no parent descriptor is held.
  if (::rmdir(target.path.c_str()) != 0) Fail("Cannot delete", target.path, errno);
}

}  // namespace kovra
