// The lock that the copies of the door take on a shared file on Windows. Windows locks are
// mandatory over the bytes they cover, so the lock covers one byte far past any file's end: the
// copies serialise on it as on an advisory lock, and readers and writers of the data itself are
// never refused.
#pragma once

#include <windows.h>

#include <cstdint>

namespace cordavel::platform {

// Where the lock byte stands.
inline constexpr uint64_t LockOffset = uint64_t{1} << 62;

// Wait for the lock of the open file FILE, EXCLUSIVE or shared. A file system that keeps no locks
// serves without them.
void WaitForFileLock(HANDLE file, bool exclusive);

// Take the exclusive lock of FILE without waiting: false when another holder has it (or the
// file system cannot lock, which *UNLOCKABLE tells).
[[nodiscard]] bool TryFileLock(HANDLE file, bool* unlockable);

// Let the lock of FILE go.
void ReleaseFileLock(HANDLE file);

}  // namespace cordavel::platform
