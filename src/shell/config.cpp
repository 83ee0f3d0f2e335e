#include "shell/config.h"

namespace cordavel {

ConfigRecord Config;

}  // namespace cordavel
