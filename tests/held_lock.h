// Another copy of the door in the middle of a record: the exclusive lock of a shared file held by
// the test, and a way to see that the door's code has come to wait behind it.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/file_lock.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <string>
#include <string_view>

namespace cordavel::testing {

#ifdef _WIN32
class HeldLock {
 public:
  // Open PATH (creating it) and take the door's lock of it; without WAIT, not held when another
  // holder has it.
  explicit HeldLock(const std::string& path, bool wait = true) {
    file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    bool unlockable = false;
    if (wait) {
      platform::WaitForFileLock(file_, true);
    } else if (!platform::TryFileLock(file_, &unlockable)) {
      Release();
    }
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool Held() const { return file_ != INVALID_HANDLE_VALUE; }

  // Append BYTES to the locked file.
  bool Write(std::string_view bytes) {
    OVERLAPPED end{};
    end.Offset = end.OffsetHigh = 0xFFFFFFFFu;
    DWORD put = 0;
    return Held() && WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, &end) &&
           put == bytes.size();
  }

  // Windows shows no table of the locks waited for (LockTableReadable says so).
  bool SomeoneWaits() const { return false; }

  void Release() {
    if (Held()) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Windows has no table of the locks that are waited for.
inline bool LockTableReadable() {
  return false;
}
#else
class HeldLock {
 public:
  // Open PATH (creating it) and take its exclusive lock; without WAIT, not held when another
  // holder has it.
  explicit HeldLock(const std::string& path, bool wait = true) : path_(path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ >= 0 && flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) Release();
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) inode_ = st.st_ino;
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool Held() const { return fd_ >= 0; }

  // Append BYTES to the locked file.
  bool Write(std::string_view bytes) {
    return fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // True once a request for the lock of the held file waits behind it, as the kernel's table of
  // locks shows; false when none comes within five seconds.
  bool SomeoneWaits() const {
    std::string marker = ":" + std::to_string(inode_) + " ";
    for (int tries = 0; tries < 5000; ++tries) {
      std::ifstream locks("/proc/locks");
      std::string line;
      while (std::getline(locks, line)) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(marker) != std::string::npos) {
          return true;
        }
      }
      usleep(1000);
    }
    return false;
  }

  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
  ino_t inode_ = 0;
};

// Whether the kernel's table of locks can be read, so that a wait behind a lock can be seen.
inline bool LockTableReadable() {
  std::ifstream locks("/proc/locks");
  return static_cast<bool>(locks);
}
#endif

}  // namespace cordavel::testing
