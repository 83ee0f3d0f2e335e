/*
 * Defines the one session record that the whole program shares.
 */
#include "dropfile/session_info.h"

namespace cordavel {

SessionInfoRecord SessionInfo;

}  // namespace cordavel
