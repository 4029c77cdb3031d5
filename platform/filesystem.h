#pragma once
// File-system operations. Every path is an external path (NativePath applies).
// Functions that report with a bool never raise; the others raise Error with
// the path and the system's reason.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_mask.h"

namespace kovra {

bool FileExists(const std::string& path);       // a regular file (a folder is not a file)
bool DirectoryExists(const std::string& path);
void CreateDirectories(const std::string& path);  // with every missing parent
// False when the file does not exist, cannot be removed, or is held by another
// running kovra (its lock; on Windows any holder that does not share
// deleting), as Windows refuses to delete an open file. A read-only file
// is removed all the same.
bool DeleteFile(const std::string& path);
// True when another process holds a lock on the file (on Windows: holds it
// open without sharing deleting, so that it cannot be replaced).
bool IsFileHeld(const std::string& path);
// Atomically puts `from` in place of `to` (which may exist, also read-only);
// on Windows with the data written through to the disk.
void RenameReplace(const std::string& from, const std::string& to);
// Forces the folder's entries (names made, renamed or removed in it) to the
// disk, so that a rename survives a power cut. Never raises: a system that
// cannot sync a folder keeps its names in order by itself.
void SyncDirectory(const std::string& folder);
// Gives the owner write permission (on Windows: clears the read-only
// attribute; nothing else changes), as Windows clears the read-only
// attribute of a file before it is overwritten. Never raises.
void ClearReadOnly(const std::string& path);
// Gives `to` the permission bits of `from`, and its owner and group as far
// as this process may set them (on Windows: the read-only, hidden, system,
// archive and not-indexed attributes). Nothing when `from` does not exist.
// Raises Error when the permission bits cannot be set.
void CopyOwnerAndMode(const std::string& from, const std::string& to);
uint64_t FileLength(const std::string& path);
// True when both paths name the same existing file (also through links or a
// different letter case that resolves to it). False when either is missing.
bool IsSameFile(const std::string& a, const std::string& b);
// What a file or folder is, whatever path names it (a link, "..", another
// letter case): its device and inode; on Windows its volume serial number
// and file index.
struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t File = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// The identity of what `path` names, links followed; nullopt when nothing
// is there. Raises Error when something is there but cannot be asked.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// Where `path` leads when its last component is itself a symbolic link (on
// Windows a link reparse point, or a Unix link that Wine shows as what it
// leads to); nullopt for anything else and when nothing is there. Links in
// the folders above it do not count.
std::optional<std::string> LinkTargetOf(const std::string& path);
// How many names (hard links) the file has; 0 when it does not exist.
uint64_t NameCountOf(const std::string& path);
void TruncateFile(const std::string& path, uint64_t size);
// Names (not paths) of the files in `folder` matching `mask` (MatchesMask),
// hidden files included, folders excluded, sorted by name ignoring case.
// File patterns a user types hold "*" and "?" only, so by default "[" and
// "]" in the mask are ordinary characters. A missing folder gives no names;
// one that is there and cannot be read raises Error naming it.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask,
                                   MaskSyntax syntax = MaskSyntax::WildcardsOnly);
// Names of the folders in `folder` matching `mask`, as ListFiles gives
// files; links to folders are left out.
std::vector<std::string> ListFolders(const std::string& folder, const std::string& mask);
// Renames the folder `from` to `to`, which must not exist.
void RenameFolder(const std::string& from, const std::string& to);

std::string ProgramPath();
std::string CurrentDirectory();

}  // namespace kovra

namespace kovra {

// Creates a new folder inside `parent` ("" = the current directory) whose
// name starts with `stem`, readable and writable by the user alone, and
// returns its path with a final delimiter. Raises Error when none can be made.
std::string CreatePrivateDirectory(const std::string& parent, const std::string& stem);
// Removes a folder that is empty; false when it is missing, not empty or
// cannot be removed. Never removes anything inside it.
bool RemoveEmptyDirectory(const std::string& path);

}  // namespace kovra

namespace kovra {

// Paths, relative to `folder` and with "/" between components, of every
// regular file below it (links are not followed), sorted ignoring case.
// A missing folder gives none. Raises Error when the folder cannot be read.
std::vector<std::string> ListFileTree(const std::string& folder);

}  // namespace kovra
