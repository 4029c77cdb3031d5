#pragma once
// Links that the system does not report as links. Windows marks symbolic
// links and junctions as reparse points (IsLink in windows_api.h), but Wine
// shows a Unix symbolic link as the file or folder it leads to, and deleting
// it there deletes what it leads to. Such a link is known by where its
// handle really is: not at the place it was reached by name.
#include <optional>
#include <string>

#include "platform/win32/windows_api.h"

namespace kovra::win32 {

// The path the handle is open on, every link resolved, upper-cased for
// comparing, without a final "\"; nullopt when the system cannot tell.
std::optional<std::wstring> FinalPathOf(HANDLE handle);

// True when `entry`, found as `name` in the folder whose FinalPathOf is
// `folderFinal`, is really somewhere else: a link reported as what it leads
// to. False when the system cannot tell.
bool ReachedThroughLink(HANDLE entry, const std::wstring& folderFinal, const std::wstring& name);

// The same for a path: its folder and the name the folder lists it under.
bool ReachedThroughLink(HANDLE entry, const std::wstring& path);

}  // namespace kovra::win32
