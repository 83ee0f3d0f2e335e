// The DOS error numbers of failed Windows calls.
#pragma once

#include <windows.h>

namespace cordavel::platform {

// The DOS error number of the Windows error ERR (GetLastError): Windows keeps DOS's numbers for
// 2 file not found, 3 path not found, 4 too many open files, 5 access denied and 6 a bad handle;
// a sharing or lock violation is 5, a write-protected disk 150, a full one 101, any other 101 when
// WRITING and 100 when reading.
[[nodiscard]] int DosErrorFromWin32(DWORD err, bool writing);

}  // namespace cordavel::platform
