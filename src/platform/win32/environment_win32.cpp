#include <windows.h>

#include "platform/environment.h"
#include "platform/win32/utf16.h"

namespace cordavel::platform {

namespace {

// The door's own process environment, its names and values read as UTF-8.
class ProcessEnvironment : public Environment {
 public:
  std::string Get(const std::string& name) override {
    std::wstring wideName = Utf16FromUtf8(name);
    if (wideName.empty()) return {};
    std::wstring value(256, L'\0');
    for (;;) {
      DWORD length =
          GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) return {};
      if (length < value.size()) {
        value.resize(length);
        return Utf8FromUtf16(value);
      }
      value.resize(length);  // the room it needs, its ending zero included
    }
  }
};

}  // namespace

std::unique_ptr<Environment> MakeProcessEnvironment() {
  return std::make_unique<ProcessEnvironment>();
}

}  // namespace cordavel::platform
