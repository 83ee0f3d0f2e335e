/*
 * Reads variables from the process environment with getenv; an unset name and one set to nothing
 * both give an empty string.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace cordavel::platform {

namespace {

// The door's own process environment.
class ProcessEnvironment : public Environment {
 public:
  std::string Get(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
  }
};

}  // namespace

std::unique_ptr<Environment> MakeProcessEnvironment() {
  return std::make_unique<ProcessEnvironment>();
}

}  // namespace cordavel::platform
