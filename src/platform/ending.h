// The door's own control-flow endings: what unwinds to the exit chain (an exit reason, a
// run-time error) or to the top of the main menu (the end of a sysop chat). They share no base
// with the standard library's exceptions, so no handler for those can stop one on its way.
#pragma once

namespace cordavel::platform {

class Ending {
 public:
  virtual ~Ending() = default;

 protected:
  Ending() = default;
  Ending(const Ending&) = default;
  Ending& operator=(const Ending&) = default;
};

}  // namespace cordavel::platform
