// The caller facts from the drop file, written once by the loader.
#pragma once

#include <cstdint>
#include <string>

namespace cordavel {

struct SessionInfoRecord {
  std::string UserName;       // at most 35 characters
  std::string UserFirstName;  // at most 35 characters
  std::string BaudText;       // at most 35 characters
  std::string Location;       // at most 255 characters
  uint16_t SecurityLevel = 0;
  int NodeNumber = 0;  // the BBS's node for this call (DOOR32.SYS or --node), 0 when not known
  // How DOOR32.SYS hands the caller over: its comm type (0 local, 1 serial, 2 telnet; -1 when
  // the drop file is DOOR.SYS) and the socket handle of a telnet call (-1: none, --line says).
  int CommType = -1;
  long long CommHandle = -1;
  // The form the loader took DOOR.SYS in ("full form", "short form"), for `cordavel check`;
  // empty for DOOR32.SYS.
  std::string DropFileForm;
};

extern SessionInfoRecord SessionInfo;

}  // namespace cordavel
