/*
 * Supplies the display for headless runs: its refresh ignores the screen, so pending bells stay as
 * they were.
 */
#include "platform/local_display.h"

namespace cordavel::platform {

namespace {

class HeadlessDisplay : public LocalDisplay {
 public:
  void Refresh(VideoScreen&) override {}
};

}  // namespace

std::unique_ptr<LocalDisplay> MakeHeadlessDisplay() {
  return std::make_unique<HeadlessDisplay>();
}

}  // namespace cordavel::platform
