// The permission bits of a file or directory (07777 of its mode), as a test checks that the door
// keeps customer data private. Windows has no such bits: there they are what the file's access
// list amounts to, 0600 (0700 for a directory) when it lets no one but the door's user and the
// system in (a file without a list lets everyone in), 0666 (0777) otherwise, less the write bits of
// a read-only file.
#pragma once

#include <sys/stat.h>

#include <string>

#ifdef _WIN32
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#endif

namespace cordavel::testing {

#ifdef _WIN32
// Whether SID is the door's user or the system.
inline bool IsSelfOrSystem(PSID sid) {
  if (sid == nullptr) return false;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return false;
  std::wstring name = text;
  LocalFree(text);
  if (name == L"S-1-5-18") return true;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  unsigned char data[256];
  DWORD size = 0;
  bool self = GetTokenInformation(token, TokenUser, data, sizeof data, &size) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(data)->User.Sid, sid);
  CloseHandle(token);
  return self;
}

// Whether the access list of PATH lets in only the door's user and the system.
inline bool PrivateToSelf(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool own = dacl != nullptr;
  for (DWORD i = 0; own && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) own = false;
    if (own && ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      own = IsSelfOrSystem(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    }
  }
  LocalFree(descriptor);
  return own;
}
#endif

// The permission bits of NAME; 0 when it is not there.
inline unsigned Mode(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return 0;
#ifdef _WIN32
  bool directory = (st.st_mode & S_IFDIR) != 0;
  unsigned mode = PrivateToSelf(name) ? 0600 : 0666;
  if (directory) mode |= mode >> 2 & 0111;
  if ((st.st_mode & S_IWRITE) == 0) mode &= ~0222u;
  return mode;
#else
  return st.st_mode & 0777;
#endif
}

}  // namespace cordavel::testing
