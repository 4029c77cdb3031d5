/*
 * Copies a file, a link or a folder tree, or every entry whose name matches a wildcard in the last
 * component, to a destination. CopyFiles gathers the sources and decides whether they go into a
 * folder or onto a name. CopyEntry then dispatches on type. Files go through a ReplaceFile
 * temporary that gets the source's permissions and time before Commit. Links are made under a
 * temporary name and renamed into place. Folders recurse over names sorted ignoring case, and each
 * target takes the spelling of an existing case variant. Named sources are followed through links,
 * while links inside folders stay links.
 */
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/copy_files.h"
#include "platform/error.h"
#include "platform/file_mask.h"
#include "platform/file_stream.h"
#include "platform/native_path.h"
#include "platform/replace_file.h"

namespace kovra {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw Error(what + " " + path.string() + ": " + ec.message());
}

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool LessIgnoringCase(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }

// Names in `folder`, sorted ignoring case so that a copy runs in the same
// order whatever order the file system lists them in.
std::vector<std::string> EntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) Fail("Cannot list", folder, ec);
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

// `folder`/`name`, spelt as an existing entry is when only the letter case
// differs, so that a copy replaces a file instead of adding a twin.
fs::path ExistingSpelling(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path exact = folder / name;
  // symlink_status looks at the entry itself, so even a dangling link with the exact name is the
  // one that gets replaced.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::string found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    // Among several case variants the byte-wise smallest wins, so the choice does not depend on
    // listing order; an error while listing just ends the search and the exact name is used.
    if (::strcasecmp(candidate.c_str(), name.c_str()) == 0 && (found.empty() || candidate < found)) found = candidate;
  }
  return found.empty() ? exact : folder / found;
}

void CreateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) Fail("Cannot create", folder, ec);
}

void CopyEntry(const fs::path& from, const fs::path& to, bool followLink);

void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // equivalent compares the file's identity, so the same file reached through another name or a
  // link is refused as well.
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
    throw Error("Cannot copy " + from.string() + " onto itself");
  }
  if (fs::is_directory(to, ec)) throw Error("Cannot copy " + from.string() + " to " + to.string() + ": it is a folder");
  FileStream source(from.string(), OpenMode::Read, Share::DenyWrite);
  ReplaceFile target(to.string());
  target.Stream().CopyRange(source, 0, 0, source.Size());
  const fs::file_status status = fs::status(from, ec);
  // Only the 0777 bits are carried over (perms::all masks off set-user-ID, set-group-ID and
  // sticky), and they are set on the temporary file before Commit puts it in place.
  if (!ec) fs::permissions(target.TempPath(), status.permissions() & fs::perms::all, ec);
  if (ec) Fail("Cannot set the permissions of", target.TempPath(), ec);
  const fs::file_time_type modified = fs::last_write_time(from, ec);
  if (!ec) fs::last_write_time(target.TempPath(), modified, ec);
  if (ec) Fail("Cannot set the time of", target.TempPath(), ec);
  target.KeepTempFileMode();
  target.Commit();
}

// The link is made under a free temporary name and renamed into place, so
// an existing entry is replaced in one step.
void CopyLink(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::path pointsTo = fs::read_symlink(from, ec);
  if (ec) Fail("Cannot read the link", from, ec);
  fs::path temp;
  for (int attempt = 0;; ++attempt) {
    // Names run ~name.tmp0, ~name.tmp1 and so on, in the target's own folder, so the rename never
    // crosses file systems.
    temp = to.parent_path() / ("~" + to.filename().string() + ".tmp" + std::to_string(attempt));
    fs::create_symlink(pointsTo, temp, ec);
    if (!ec) break;
    // Only a name already taken leads to another try; any other error, or 1001 taken names
    // (attempts 0 to 1000), raises.
    if (ec != std::errc::file_exists || attempt >= 1000) Fail("Cannot create", temp, ec);
  }
  // rename replaces an existing file or link at `to` at once; an existing folder there makes it
  // fail, and the temporary link is then removed.
  fs::rename(temp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    Fail("Cannot create", to, ec);
  }
}

void CopyFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Any existing entry other than a folder is refused; is_directory follows links, so a link to a
  // folder is accepted and copied into.
  if (fs::exists(fs::symlink_status(to, ec)) && !fs::is_directory(to, ec)) {
    throw Error("Cannot copy " + from.string() + " to " + to.string() + ": it is not a folder");
  }
  CreateFolder(to);
  // Entries below the top are copied with followLink false, so links inside a folder are recreated
  // as links.
  for (const std::string& name : EntryNames(from)) CopyEntry(from / name, ExistingSpelling(to, name), false);
}

void CopyEntry(const fs::path& from, const fs::path& to, bool followLink) {
  std::error_code ec;
  // followLink is true only for the named sources, so a named link to a file is copied as the file
  // it leads to.
  const fs::file_status status = followLink ? fs::status(from, ec) : fs::symlink_status(from, ec);
  if (ec) Fail("Cannot copy", from, ec);
  switch (status.type()) {
    case fs::file_type::symlink: return CopyLink(from, to);
    case fs::file_type::directory: return CopyFolder(from, to);
    case fs::file_type::regular: return CopyFile(from, to);
    // Sockets, pipes, devices and other special files are refused.
    default: throw Error("Cannot copy " + from.string() + ": it is neither a file nor a folder");
  }
}

// A folder copied to itself or below itself would copy its own copy.
void CheckNotIntoItself(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return;
  // canonical resolves links in the existing source, and weakly_canonical also takes a target
  // whose tail does not exist yet. For example, /data into /data/backup/data is refused because
  // the target starts with "/data" followed by '/', while /data2 passes.
  const std::string source = fs::canonical(from, ec).string();
  if (ec) Fail("Cannot copy", from, ec);
  const std::string target = fs::weakly_canonical(to, ec).string();
  if (ec) Fail("Cannot copy to", to, ec);
  if (target == source || (target.size() > source.size() && target.starts_with(source) && target[source.size()] == '/')) {
    throw Error("Cannot copy " + from.string() + " into itself");
  }
}

}  // namespace

void CopyFiles(const std::string& source, const std::string& destination) {
  std::string named = source;
  while (named.size() > 1 && IsDelimiter(named.back())) named.pop_back();
  const std::string folderPart = ExtractFilePath(named);
  const std::string pattern = ExtractFileName(named);
  if (HasWildcard(folderPart)) throw Error("Cannot copy " + source + ": only its last part may hold wildcards");
  const bool wildcard = HasWildcard(pattern);

  std::vector<fs::path> sources;
  if (wildcard) {
    const fs::path folder = NativePath(folderPart.empty() ? std::string(".") : folderPart);
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
      for (const std::string& name : EntryNames(folder)) {
        if (MatchesWildcards(name, pattern)) sources.push_back(folder / name);
      }
    }
  } else {
    fs::path one = NativePath(named);
    std::error_code ec;
    // symlink_status lets a dangling link still count as a source.
    if (fs::exists(fs::symlink_status(one, ec))) sources.push_back(one);
  }
  if (sources.empty()) throw Error("No file or folder matches " + source);

  const fs::path target = NativePath(destination);
  std::error_code ec;
  // Sources go into the destination folder for a wildcard, for a destination ending in a
  // delimiter, or for an existing folder (links followed); otherwise the single source takes the
  // destination's name. For example, a.txt to out/ gives out/a.txt, and a.txt to b.txt gives
  // b.txt.
  const bool intoFolder = wildcard || (!destination.empty() && IsDelimiter(destination.back())) ||
                          fs::is_directory(target, ec);
  if (intoFolder) {
    CreateFolder(target);
    for (const fs::path& from : sources) {
      const fs::path to = ExistingSpelling(target, from.filename().string());
      CheckNotIntoItself(from, to);
      CopyEntry(from, to, true);
    }
  } else {
    // Without a wildcard there is exactly one source, so only the first is used.
    if (target.has_parent_path()) CreateFolder(target.parent_path());
    CheckNotIntoItself(sources.front(), target);
    CopyEntry(sources.front(), target, true);
  }
}

}  // namespace kovra
