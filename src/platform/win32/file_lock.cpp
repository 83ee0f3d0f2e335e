/*
 * Locks, tries and unlocks one byte through LockFileEx and UnlockFileEx; all three functions take
 * its offset from one helper, since an unlock must name exactly the range locked.
 */
#include "platform/win32/file_lock.h"

namespace cordavel::platform {

namespace {

// The lock byte as LockFileEx takes it.
OVERLAPPED AtLockByte() {
  OVERLAPPED at{};
  // With LockOffset at 1 << 62, Offset is 0 and OffsetHigh 0x40000000.
  at.Offset = static_cast<DWORD>(LockOffset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(LockOffset >> 32);
  return at;
}

}  // namespace

void WaitForFileLock(HANDLE file, bool exclusive) {
  OVERLAPPED at = AtLockByte();
  (void)LockFileEx(file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at);
}

bool TryFileLock(HANDLE file, bool* unlockable) {
  OVERLAPPED at = AtLockByte();
  *unlockable = false;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return true;
  }
  // These two errors mean another holder; any other sets *unlockable, on which ExclusiveLock goes
  // ahead without a lock.
  DWORD err = GetLastError();
  *unlockable = err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING;
  return false;
}

void ReleaseFileLock(HANDLE file) {
  OVERLAPPED at = AtLockByte();
  (void)UnlockFileEx(file, 0, 1, 0, &at);
}

}  // namespace cordavel::platform
