#include "dropfile/drop_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/display_file.h"
#include "terminal/ending.h"
#include "terminal/line_input.h"
#include "terminal/session_info.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"
#include "text/dos_text.h"

namespace cordavel {

namespace {

constexpr int DirectoryUnusable = 6;
constexpr int DropFileMissing = 5;
constexpr size_t NameMax = 35;
constexpr size_t WhosOnlineRecord = 67;

// Lines 1 to 21 of the full form; the short form uses lines 1 to 6. Index 0 is unused.
using DropLines = std::array<std::string, 22>;

// A drop-file number, parsed from the whole line and cut to 16 bits.
uint16_t LineNumber16(const std::string& line) {
  return static_cast<uint16_t>(platform::ParseLineNumber(line) & 0xFFFF);
}

// The caller's name, proper-cased, and the first name taken from it.
void SetUserName(const std::string& line) {
  SessionInfo.UserName = CutText(ProperCase(line), NameMax);
  size_t blank = SessionInfo.UserName.find(' ');
  SessionInfo.UserFirstName = (blank == std::string::npos || blank == 0)
                                  ? SessionInfo.UserName
                                  : SessionInfo.UserName.substr(0, blank);
}

// Whether LINE names port NAME ("COM1"): with its colon, or without one where the name ends the
// line or is followed by a character that is no digit (BBS packages on Linux write "COM1").
bool NamesPort(const std::string& line, const std::string& name) {
  if (line.find(name + ":") != std::string::npos) return true;
  for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    size_t after = at + name.size();
    if (after == line.size() || line[after] < '0' || line[after] > '9') return true;
  }
  return false;
}

// The port named on line 1 of the full form: the first of COM0: to COM4: (the colon may be left
// out) found in the line wins; with none, the call stays as it was.
void SetPortFromName(const std::string& line) {
  for (int n = 0; n <= 4; ++n) {
    if (!NamesPort(line, "COM" + std::to_string(n))) continue;
    if (n == 0) {
      TerminalState.LocalMode = true;
    } else {
      TerminalState.LocalMode = false;
      TerminalState.ComPort = static_cast<uint8_t>(n - 1);
    }
    return;
  }
}

// The connection description: the rate from the drop file and the fixed line settings.
void SetBaudText(const std::string& line) {
  SessionInfo.BaudText = CutText(line + " BAUD,N,8,1", NameMax);
}

// The caller's minutes, a signed 16-bit number held at its largest and smallest values rather
// than cut to its low bits (a negative one ends the call at the first check).
void SetTimeLeft(const std::string& line) {
  long long minutes = platform::ParseLineNumber(line);
  // A run of digits longer than any count of minutes is held too, never wrapped.
  size_t digits = line.find_first_not_of(" +-$0");
  if (minutes != 0 && digits != std::string::npos && line.size() - digits > 9) {
    minutes = line.find('-') < digits ? -32768 : 32767;
  }
  TerminalState.TimeLeft = static_cast<int16_t>(std::clamp(minutes, -32768LL, 32767LL));
}

// Read the lines of DOOR.SYS that the form in use has, and set the caller's facts from them.
void ReadDropFile(const std::string& path) {
  platform::DosFile file;
  file.CheckedOpen(path, platform::OpenMode::Read);
  DropLines lines;
  // Lines 1 to 21 are read whatever the form; a file that has a line 21 is the full form,
  // whatever its line 1 says (packages write "COM1" without the colon).
  bool hasLine21 = false;
  for (int n = 1; n <= 21; ++n) {
    if (n == 21) hasLine21 = !file.AtEnd();
    lines[n] = file.CheckedReadLine(255);
  }
  bool fullForm = hasLine21 || (lines[1].size() >= 5 && lines[1][4] == ':');
  SessionInfo.DropFileForm = fullForm ? "full form" : "short form";
  if (fullForm) {
    SetUserName(lines[10]);
    SetPortFromName(lines[1]);
    SetBaudText(lines[5]);
    SetTimeLeft(lines[19]);
    TerminalState.Graphics = lines[20].starts_with("GR") ? 1 : 0;
    SessionInfo.Location = CutText(lines[11], 255);
    SessionInfo.SecurityLevel = LineNumber16(lines[15]);
  } else {
    SetUserName(lines[1]);
    // Only a port number of 0 acts: it makes the call local. Any other number is kept, and the
    // call stays as it was.
    TerminalState.ComPort = static_cast<uint8_t>(platform::ParseLineNumber(lines[2]) & 0xFF);
    if (TerminalState.ComPort == 0) TerminalState.LocalMode = true;
    SetBaudText(lines[3]);
    SetTimeLeft(lines[4]);
    TerminalState.Graphics = lines[5].starts_with("G") ? 1 : 0;
    SessionInfo.Location = "Unknown";
    SessionInfo.SecurityLevel = 0;
  }
  file.CheckedClose();
}

// DOOR32.SYS's comm types.
constexpr int CommLocal = 0;
constexpr int CommSerial = 1;
constexpr int CommTelnet = 2;

// Read DOOR32.SYS, the drop file of BBS packages that hand over a socket: comm type, handle,
// rate, BBS, record number, real name, alias, security level, minutes left, emulation, node.
void ReadDoor32(const std::string& path) {
  platform::DosFile file;
  file.CheckedOpen(path, platform::OpenMode::Read);
  file.SetLoneLfEndsLine(true);
  std::array<std::string, 12> lines;
  for (int n = 1; n <= 11; ++n) lines[n] = file.CheckedReadLine(255);
  file.CheckedClose();
  long long commType = platform::ParseLineNumber(lines[1]);
  SessionInfo.CommType =
      (commType == CommSerial || commType == CommTelnet) ? static_cast<int>(commType) : CommLocal;
  SessionInfo.CommHandle = platform::ParseLineNumber(lines[2]);
  TerminalState.LocalMode = SessionInfo.CommType == CommLocal;
  SetUserName(lines[6]);
  SetBaudText(lines[3]);
  SetTimeLeft(lines[9]);
  TerminalState.Graphics = platform::ParseLineNumber(lines[10]) >= 1 ? 1 : 0;
  SessionInfo.Location = "Unknown";
  SessionInfo.SecurityLevel = LineNumber16(lines[8]);
  SessionInfo.NodeNumber = NodeFromLine(lines[11]);
}

// Read the BBS's who's-online file through once; a file that cannot be opened is no error.
void ReadThroughWhosOnline() {
  platform::Environment* env = platform::Sys().Env;
  std::string dir;
  if (env) {
    dir = env->Get("RA");
    if (dir.empty()) dir = env->Get("QUICK");
    if (dir.empty()) dir = env->Get("HALVIK");
  }
  std::string path = CutText(dir, 45) + "\\useron.bbs";
  platform::DosFile file;
  if (!file.TryOpenForReading(path)) return;
  // Whole records are taken until the end; a partial record at the end is left unread.
  uint8_t record[WhosOnlineRecord];
  size_t have = 0;
  for (;;) {
    size_t got = file.CheckedReadBytes(record + have, WhosOnlineRecord - have);
    if (got == 0) break;
    have += got;
    if (have == WhosOnlineRecord) have = 0;
  }
  file.CheckedClose();
}

}  // namespace

int NodeFromLine(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return 0;
  line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  // Read as the drop file's numbers are, but a longer run of digits is never cut to its low
  // bits: it names no node.
  size_t digits = line.find_first_not_of("+-$0");
  if (digits != std::string_view::npos && line.size() - digits > 5) return -1;
  long long node = platform::ParseLineNumber(line);
  return node >= 1 && node <= 65535 ? static_cast<int>(node) : -1;
}

// Check that DIR can be entered (exit reason 6 otherwise) without leaving it; the result ends in
// a backslash.
std::string CheckDirectory(std::string_view dir) {
  std::string text(dir);
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  std::string saved = platform::CurrentDirectory();
  if (saved.empty()) EndProgram(DirectoryUnusable);
  if (!text.empty()) {
    if (!platform::ChangeDirectory(text)) EndProgram(DirectoryUnusable);
    platform::CheckedReturnToDirectory(saved);
  }
  return text + "\\";
}

// Read DOOR.SYS from DIR, or DOOR32.SYS when there is no DOOR.SYS (exit reason 5 when neither
// is there), paint the status area with the caller's facts, and read through the who's-online
// file.
void LoadDropFile(std::string_view dir) {
  std::string prefix = dir.empty() ? "" : CheckDirectory(dir);
  SessionInfo.NodeNumber = 0;
  SessionInfo.CommType = -1;
  SessionInfo.CommHandle = -1;
  if (FileExists(prefix + "door.sys")) {
    ReadDropFile(prefix + "door.sys");
  } else if (FileExists(prefix + "door32.sys")) {
    ReadDoor32(prefix + "door32.sys");
  } else {
    EndProgram(DropFileMissing);
  }
  if (TerminalState.StatusLineOn) DrawStatusLine();
  ReadThroughWhosOnline();
}

}  // namespace cordavel
