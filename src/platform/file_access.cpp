/*
 * Words a file's privacy faults for the sysop from an access record already gathered, joining an
 * ownership fault and a permission fault when both hold.
 */
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace cordavel::platform {

std::string PrivacyProblem(const FileAccess& access) {
  if (!access.Exists) return {};
  char mode[8];
  // The mask leaves at most four octal digits, so the text and its terminator fit.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(access.Mode & 07777));
  std::string problem;
  if (!access.OwnedBySelf && !access.OwnerName.empty()) {
    problem = "belongs to " + access.OwnerName +
              ", not to the door's user: that user can read and change the card numbers stored "
              "in it";
  } else if (!access.OwnedBySelf) {
    problem = "belongs to user " + std::to_string(access.Owner) + " (mode " + mode +
              "), not to the door's user: that user can read and change the card numbers "
              "stored in it";
  }
  // Any group or other bit counts: 0640 leaves 040 and is reported, 0600 leaves 0.
  if ((access.Mode & 077) != 0) {
    if (!problem.empty()) problem += "; ";
    problem += std::string("mode ") + mode +
               " lets other users read the card numbers stored in it (chmod 600 makes it private)";
  }
  return problem;
}

}  // namespace cordavel::platform
