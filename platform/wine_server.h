#pragma once
// Whether Wine is running for a prefix. Wine's server keeps the prefix's
// registry in memory while it runs; it holds a lock on the file "lock" in
// <root>/server-<device>-<inode>, where device and inode are those of the
// prefix folder in hex and the root is /tmp/.wine-<uid>.
#include <string>

namespace kovra {

// "/tmp/.wine-" followed by the user's id.
std::string WineServerRoot();

// True when some process holds the lock of the server folder of `prefix`
// below `serverRoot`, or, where the lock cannot be tested, when the folder
// holds the server's socket. False when the prefix or the folder does not
// exist. Creates nothing; never raises.
bool WineServerRunning(const std::string& prefix, const std::string& serverRoot);

}  // namespace kovra
