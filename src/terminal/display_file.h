// Display files with their control codes, and the small file and clock utilities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace cordavel {

// The path of display file FILE_NAME in directory DIR: a backslash between them unless DIR is
// empty or already ends with a separator.
std::string DisplayFilePath(std::string_view fileName, std::string_view dir);

// How far a display file was shown: to its end (Whole), or, when the caller answered N to
// "More?", the lines before byte StoppedAt of the file; a missing file is not shown at all.
struct FileShown {
  bool Whole = true;
  uint64_t StoppedAt = 0;
};

FileShown ShowFile(uint8_t fileColor, uint8_t pauseMode, uint8_t promptColor,
                   std::string_view fileName, std::string_view dir);
bool FileExists(std::string_view path);
std::string DateText();
std::string TimeText();

// The local date and time now (1992-01-01 00:00 when the door runs without a clock).
platform::DateTime TimeNow();

// Wait MS milliseconds (a flush point first); every pause of the door goes through here.
void Delay(int ms);

}  // namespace cordavel
