// The sysop's console as the local display: the renderer's bytes written to the console, which
// interprets them itself (virtual-terminal processing, Windows 10 and later).
#include <windows.h>

#include <string>

#include "console/renderer.h"
#include "console/video.h"
#include "platform/win32/console_win32.h"

namespace cordavel::platform {

namespace {

// The console: its output modes and code page are the door's while the display lives. A write
// that fails gives the console up and the call goes on without it. Console writes do not wait
// on a reader (quick-edit selection, which would hold them, is off while the keyboard lives).
class ConsoleDisplay : public LocalDisplay {
 public:
  ConsoleDisplay(HANDLE out, SysopCharset charset) : out_(out), renderer_(charset) {
    if (!GetConsoleMode(out_, &savedMode_)) {
      failed_ = true;
      return;
    }
    SetConsoleMode(out_, savedMode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                             DISABLE_NEWLINE_AUTO_RETURN);
    savedCodePage_ = GetConsoleOutputCP();
    // UTF-8 shows every glyph; the CP437 bytes are the console's own code page 437.
    SetConsoleOutputCP(charset == SysopCharset::Utf8 ? CP_UTF8 : 437);
  }

  ~ConsoleDisplay() override {
    if (savedCodePage_ == 0) return;
    if (!failed_) Write(renderer_.Leave());
    SetConsoleMode(out_, savedMode_);
    SetConsoleOutputCP(savedCodePage_);
  }

  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  void Refresh(VideoScreen& screen) override {
    if (failed_) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info)) {
      renderer_.SetWindow(info.srWindow.Right - info.srWindow.Left + 1,
                          info.srWindow.Bottom - info.srWindow.Top + 1);
    }
    Write(renderer_.Render(screen));
  }

 private:
  // Write all of BYTES to the console.
  void Write(const std::string& bytes) {
    size_t done = 0;
    while (!failed_ && done < bytes.size()) {
      DWORD wrote = 0;
      if (!WriteFile(out_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote,
                     nullptr) ||
          wrote == 0) {
        failed_ = true;
      }
      done += wrote;
    }
  }

  HANDLE out_;
  Renderer renderer_;
  DWORD savedMode_ = 0;
  UINT savedCodePage_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<LocalDisplay> MakeConsoleDisplay(HANDLE out, SysopCharset charset) {
  return std::make_unique<ConsoleDisplay>(out, charset);
}

}  // namespace cordavel::platform
