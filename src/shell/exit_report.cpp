#include "shell/exit_report.h"

#include <array>
#include <cstdio>

#include "ordering/review.h"
#include "platform/files.h"
#include "shell/console_line.h"
#include "terminal/date_time.h"
#include "terminal/ending.h"
#include "terminal/output.h"

namespace cordavel {

TerminationRecord Termination;

namespace {

constexpr const char* LogName = "CORDAVEL.LOG";

struct ReasonText {
  const char* Console;
  const char* Caller;  // null: nothing is sent to the caller
};

// Exit reasons 0 to 7: what the console shows and what the caller is told.
constexpr std::array<ReasonText, 8> Reasons = {{
    {"Normal Termination", nullptr},
    {"Carrier Lost", nullptr},
    {"Time Limit Exceeded", "Time Expired returning you to the bbs"},
    {"User inactivity timeout-Logging user off", nullptr},
    {"ExitInfo.bbs file not found", "Fatal Error-report error to sysop"},
    {"Dorinfo1.def file not found", "Fatal Error-report error to sysop"},
    {"Directory read\\change error", "Fatal Error-report error to sysop"},
    {"CTS-clear to send error/time out", nullptr},
}};

struct ErrorDescription {
  int Number;
  const char* Text;
};

constexpr ErrorDescription Descriptions[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
};

// The class of an error number, sixteen characters ending in a colon.
const char* ErrorClass(int number) {
  if (number >= 1 && number <= 99) return "DOS ERROR      :";
  if (number >= 100 && number <= 149) return "I/O ERROR      :";
  if (number >= 150 && number <= 199) return "CRITICAL ERROR :";
  if (number >= 200 && number <= 249) return "FATAL ERROR    :";
  return "UNKNOWN ERROR  :";
}

// The seven lines of the run-time error report, dated now.
std::array<std::string, 7> ErrorReport(int16_t number, platform::ErrorLocation at) {
  return {
      "Date : " + DateText() + " At " + TimeText(),
      "Run-time error occurred",
      "Exitcode = " + std::to_string(number),
      ErrorText(number),
      "Address of error:",
      "  Segment: " + HexWord(at.Segment),
      "  Offset:  " + HexWord(at.Offset),
  };
}

}  // namespace

// The last step of the exit chain: the reason for an ordinary ending, or the error report on the
// console and appended to CORDAVEL.LOG after a run-time error.
void ShellExitHandler() {
  if (!Termination.ErrorAt) {
    ShowExitReason(static_cast<uint8_t>(Termination.ExitCode & 0xFF));
    // A call refused at its start holds no node: a screen copy there is another call's.
    if (Termination.ExitCode == StartRefused) return;
  } else {
    platform::ErrorLocation at = *Termination.ErrorAt;
    // The console first: a log that cannot be written must not cost the sysop the report.
    for (const std::string& line : ErrorReport(Termination.ExitCode, at)) ConsoleLine(line);
    if (!Termination.ErrorNote.empty()) ConsoleLine(Termination.ErrorNote);
    try {
      platform::DosFile log;
      // Copies of the door for other nodes may log at the same time: the report goes in whole.
      log.CheckedOpen(LogName, platform::OpenMode::AppendExclusive);
      for (const std::string& line : ErrorReport(Termination.ExitCode, at)) {
        log.CheckedWriteLine(line);
      }
      log.CheckedClose();
    } catch (const platform::RunTimeError& failure) {
      // The report has been shown; the BBS still gets the number of the error it reports.
      ConsoleLine("cordavel: " + std::string(LogName) + ": " + DescribeError(failure.Number) +
                  ", the report above is not logged");
    }
  }
  Termination.ErrorAt.reset();
  // The screen copy holds every waiting order: a review cut short must not leave it behind.
  RemoveScreenCopy();
}

// Say why the door ended: on the console, for some reasons to the caller too; every reason but 0
// gives the BBS exit code 0.
void ShowExitReason(uint8_t reason) {
  if (reason >= Reasons.size()) return;
  ConsoleLine(Reasons[reason].Console);
  if (Reasons[reason].Caller) DisplayLine(LightGrey, Reasons[reason].Caller);
  if (reason >= 1) Termination.ExitCode = 0;
}

// The class text of an error number followed by its description (or the number itself).
std::string ErrorText(int16_t number) {
  std::string text = ErrorClass(number);
  for (const ErrorDescription& d : Descriptions) {
    if (d.Number == number) return text + d.Text;
  }
  return text + std::to_string(number);
}

std::string DescribeError(int number) {
  for (const ErrorDescription& d : Descriptions) {
    if (d.Number == number) {
      std::string text = d.Text;
      if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
      return text;
    }
  }
  return "run-time error " + std::to_string(number);
}

std::string ErrorNote(const platform::RunTimeError& error) {
  if (error.File.empty()) return "";
  std::string note = "cordavel: " + error.File;
  if (error.Line > 0) note += " line " + std::to_string(error.Line);
  note += ": " + DescribeError(error.Number);
  if (!error.Detail.empty()) note += ": " + error.Detail;
  if (error.File.starts_with("printer command ")) {
    note += " (CORDAVEL_PRINTER names the print command; lp without it)";
  }
  return note;
}

// Four upper-case hexadecimal digits, leading zeros kept.
std::string HexWord(uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

}  // namespace cordavel
