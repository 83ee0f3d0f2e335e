// What the fact codes of a display file (Ctrl-F and Ctrl-K with a letter) show.
#pragma once

#include <string>

#include "terminal/display_codes.h"

namespace cordavel {

// The text that PIECE, a CallerFact, SessionFact or NoLetter code, shows: the caller's or the
// session's fact its letter names, N/A for a letter that names none or for no letter, held to
// the limit of one code's text.
std::string DisplayCodeValue(LinePiece piece);

}  // namespace cordavel
