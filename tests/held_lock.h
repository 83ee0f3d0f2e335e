// Another copy of the door in the middle of a record: the exclusive lock of a shared file held by
// the test, and a way to see that the door's code has come to wait behind it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

namespace cordavel::testing {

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

}  // namespace cordavel::testing
