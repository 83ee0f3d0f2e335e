// Environment variables.
#pragma once

#include <memory>
#include <string>

namespace cordavel::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of NAME, empty when it is not set.
  [[nodiscard]] virtual std::string Get(const std::string& name) = 0;
};

[[nodiscard]] std::unique_ptr<Environment> MakeProcessEnvironment();

}  // namespace cordavel::platform
