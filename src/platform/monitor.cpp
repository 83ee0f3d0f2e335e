/*
 * Merges two key sources into one keyboard, the door's own keys coming before the watchers'. When
 * a read gives 0, its source is remembered, and the next read goes straight back there for the
 * scan code, whichever source has keys by then.
 */
#include "platform/monitor.h"

namespace cordavel::platform {

namespace {

class WatchedKeyboard : public Keyboard {
 public:
  WatchedKeyboard(Keyboard& own, Monitor& monitor) : own_(own), monitor_(monitor) {}

  bool KeyWaiting() override {
    return scanFrom_ != Source::None || own_.KeyWaiting() || monitor_.KeyWaiting();
  }

  void TakeIn() override { own_.TakeIn(); }

  uint8_t ReadKey() override {
    if (scanFrom_ != Source::None) {
      Source from = scanFrom_;
      scanFrom_ = Source::None;
      return Read(from);
    }
    Source from = own_.KeyWaiting()       ? Source::Own
                  : monitor_.KeyWaiting() ? Source::Watchers
                                          : Source::None;
    // A 0 returned here means no key, so it must not set scanFrom_ as a real leading 0 does.
    if (from == Source::None) return 0;
    uint8_t key = Read(from);
    if (key == 0) scanFrom_ = from;
    return key;
  }

  int WaitDescriptor() const override { return own_.WaitDescriptor(); }

  int PendingTimeoutMs() override {
    int own = own_.PendingTimeoutMs();
    int watchers = monitor_.PendingTimeoutMs();
    // A negative time means nothing is pending and must not win the minimum: -1 and 40 give 40.
    if (own < 0) return watchers;
    if (watchers < 0) return own;
    return own < watchers ? own : watchers;
  }

 private:
  enum class Source { None, Own, Watchers };

  uint8_t Read(Source from) { return from == Source::Own ? own_.ReadKey() : monitor_.ReadKey(); }

  Keyboard& own_;
  Monitor& monitor_;
  // Where the scan code of the two-byte key begun by the last 0 comes from.
  Source scanFrom_ = Source::None;
};

}  // namespace

std::unique_ptr<Keyboard> MakeWatchedKeyboard(Keyboard& own, Monitor& monitor) {
  return std::make_unique<WatchedKeyboard>(own, monitor);
}

}  // namespace cordavel::platform
