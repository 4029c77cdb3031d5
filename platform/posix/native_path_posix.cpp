#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/native_path.h"

namespace kovra {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case, or "". When
// several differ only in case, the smallest name wins, so the choice does
// not depend on the order in which the folder lists them.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 && (found.empty() || found > entry->d_name)) {
      found = entry->d_name;
    }
  }
  ::closedir(dir);
  return found;
}

// An external path with both separators made "/", split into the folder a
// leading drive letter ("C:" alone or followed by a separator) stands for,
// the prefix's dosdevices entry, and the rest of the path.
struct MappedPath {
  std::string drive;  // "" when the path names no drive
  std::string rest;
};

MappedPath MapExternal(const std::string& externalPath) {
  std::string path = externalPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path.size() == 2 || path[2] == '/')) {
    char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    return {WinePrefix() + "/dosdevices/" + drive + ":", rest.empty() ? "/" : rest};
  }
  return {"", path};
}

std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string result;
  size_t pos = 0;
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    if (!part.empty()) {
      std::string candidate = result + part;
      if (!Exists(candidate) && part != "." && part != "..") {
        std::string match = FindIgnoringCase(result, part);
        if (match.empty()) return result + path.substr(pos);  // the rest does not exist yet
        candidate = result + match;
      }
      result = candidate;
    }
    if (next < path.size()) result += '/';
    pos = next + 1;
  }
  return result;
}

std::string CollapseByName(const std::string& absolute) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= absolute.size()) {
    size_t next = absolute.find('/', pos);
    if (next == std::string::npos) next = absolute.size();
    std::string part = absolute.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = next + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  if (absolute.back() == '/') result += '/';
  return result;
}

}  // namespace

std::string WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.wine";
}

std::string DriveMappingProblem(const std::string& externalPath) {
  const MappedPath mapped = MapExternal(externalPath);
  if (mapped.drive.empty() || Exists(mapped.drive)) return {};
  const std::string drive(1, static_cast<char>(std::toupper(static_cast<unsigned char>(externalPath[0]))));
  const std::string prefix = WinePrefix();
  if (!Exists(prefix)) {
    return "drive " + drive + ": is looked for in a Wine prefix, and there is none at " + prefix +
           " (set WINEPREFIX, or write the path as a Linux path)";
  }
  return "drive " + drive + ": is looked for at " + mapped.drive + ", which does not exist";
}

std::string NativePath(const std::string& externalPath) {
  MappedPath mapped = MapExternal(externalPath);
  return ResolveCase(mapped.drive + mapped.rest);
}

std::string FullNativePath(const std::string& externalPath) {
  if (externalPath.empty()) return {};
  MappedPath mapped = MapExternal(externalPath);
  // A drive's root has no parent: ".." stops there.
  std::string path = mapped.drive.empty() ? mapped.rest : mapped.drive + CollapseByName(mapped.rest);
  if (path[0] != '/') {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (ec) return ResolveCase(path);  // no current directory to stand on
    path = cwd + "/" + path;
  }
  return ResolveCase(CollapseByName(path));
}

}  // namespace kovra
