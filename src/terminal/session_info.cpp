/*
 * Defines the single caller record that the status line reads.
 */
#include "terminal/session_info.h"

namespace cordavel {

SessionInfoRecord SessionInfo;

}  // namespace cordavel
