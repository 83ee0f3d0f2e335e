// The pages of the program that only its ending reads.
#pragma once

namespace cordavel::platform {

// Map the program's unwinding tables (from its .eh_frame_hdr to the end of the segment that
// holds it) by reading a byte of every page. Every call ends by unwinding to main; read there
// for the first time, the tables cost page faults between the caller's hang-up and the door's
// exit. Called once, while the door first waits for the caller.
void MapEndingPages();

}  // namespace cordavel::platform
