// Display files with their control codes, and whether a file exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace cordavel
