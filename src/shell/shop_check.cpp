#include "shell/shop_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "config/config.h"
#include "dropfile/drop_file.h"
#include "ordering/catalog_item.h"
#include "ordering/order_record.h"
#include "ordering/orders_file_check.h"
#include "ordering/shipping.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell/exit_report.h"
#include "terminal/display_file.h"
#include "terminal/ending.h"
#include "terminal/line_input.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "text/cp437.h"

namespace cordavel {

namespace {

// Exit reasons the drop-file loading ends with.
constexpr int DropFileMissing = 5;
constexpr int DirectoryUnusable = 6;
constexpr int BadNumber = 106;

// The display files every call may show, and the start-up screen, which may be left out.
constexpr const char* DisplayFiles[] = {"MENU.ANS", "MENU.ASC", "INSTRUCT.ANS", "INSTRUCT.ASC",
                                        "COMPANY.DAT"};
constexpr const char* OptionalDisplayFiles[] = {"STARTUP.ANS", "STARTUP.ASC"};

// The longest password the review lets the sysop type.
constexpr size_t PasswordLimit = 60;

// Zip prefixes that no address in the fifty states has: those the postal service gives no
// area, its parcel-return prefix and the forces' post and islands of the Pacific. A ZONES.DAT
// that leaves them out has no gap.
constexpr std::pair<int, int> NoAddressPrefixes[] = {
    {0, 4},     {213, 213}, {269, 269}, {343, 343}, {345, 345}, {348, 348}, {353, 353}, {419, 419},
    {428, 429}, {517, 519}, {529, 529}, {533, 533}, {536, 536}, {552, 552}, {568, 569}, {578, 579},
    {589, 589}, {621, 621}, {632, 632}, {642, 643}, {659, 659}, {663, 663}, {682, 682}, {694, 699},
    {709, 709}, {715, 715}, {732, 732}, {742, 742}, {771, 771}, {817, 819}, {839, 839}, {848, 849},
    {854, 854}, {858, 858}, {861, 862}, {866, 869}, {876, 876}, {886, 888}, {892, 892}, {896, 896},
    {899, 899}, {909, 909}, {929, 929}, {962, 966}, {969, 969}, {987, 987}};

// A text of a file, as the sysop's terminal shows it: the door's CP437 in UTF-8.
std::string Shown(std::string_view cp437) {
  return platform::Cp437ToUtf8(cp437);
}

// The UTF-8 form of one character.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// What was read, for the summary.
struct Facts {
  bool ConfigRead = false;
  int Items = -1;  // -1: the catalogue could not be read to its end
  int ZoneTables = 0;
  int Ranges = 0;
  bool DropFileRead = false;
  std::vector<std::string> Utf8Files;
};

// The problems found, printed as they are found.
class Problems {
 public:
  explicit Problems(std::FILE* out) : out_(out) {}

  // A problem at LINE of FILE (0: the file as a whole).
  void Add(std::string_view file, int line, std::string_view what) {
    std::string text(file);
    if (line > 0) text += ":" + std::to_string(line);
    text += ": ";
    text += what;
    std::fprintf(out_, "%s\n", text.c_str());
    ++count_;
  }

  // The problem a run-time error of a reader stands for.
  void Add(const platform::RunTimeError& error, std::string_view fallbackFile) {
    Add(error.File.empty() ? fallbackFile : std::string_view(error.File), error.Line,
        DescribeError(error.Number));
  }

  int Count() const { return count_; }

 private:
  std::FILE* out_;
  int count_ = 0;
};

// Run STEP; a run-time error it ends with is a problem of FILE (when the error names none).
bool Reads(Problems& problems, std::string_view file, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const platform::RunTimeError& error) {
    problems.Add(error, file);
    return false;
  }
}

// Line NUMBER of the shop file NAME as the door's text reader gives it (empty when it cannot).
std::string LineOf(const std::string& name, int number) {
  try {
    platform::DosFile file;
    file.CheckedOpen(name, platform::OpenMode::Read);
    file.TakeUtf8Text();
    std::string line;
    for (int n = 1; n <= number; ++n) line = file.CheckedReadLine(255);
    return line;
  } catch (const platform::RunTimeError&) {
    return "";
  }
}

// The characters of FILE (read through) that CP437 has no form for, each on its line.
void NoteUnconvertible(Problems& problems, std::string_view name,
                       const std::vector<platform::DosFile::Unconverted>& unconvertible,
                       std::string_view taken = "shows and stores it as ?") {
  for (const auto& u : unconvertible) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u.Char));
    problems.Add(name, u.Line,
                 "'" + Utf8Of(u.Char) + "' (" + code + ") has no CP437 form: the door " +
                     std::string(taken));
  }
}

// Whether byte C of a text read as CP437 is a sign that shop text seldom holds (a box part, a
// block, a Greek or mathematical sign), as another character set's letters read as CP437 give:
// a Latin-1 e acute (E9h) shows as a theta.
bool IsRareInText(uint8_t c) {
  if (c == 0xA9 || c == 0xAA) return true;
  if (c >= 0xB0 && c <= 0xDF) return true;
  return c >= 0xE0 && c != 0xE1 && c != 0xE6 && c != 0xF1 && c != 0xF8 && c != 0xFD;
}

// Texts of a file read as CP437 that look like another character set: the first one is named.
class CharsetWatch {
 public:
  explicit CharsetWatch(std::string name) : name_(std::move(name)) {}
  void Look(Problems& problems, const platform::DosFile& file, int line, std::string_view text) {
    if (told_ || file.ReadAsUtf8()) return;
    auto rare = std::find_if(text.begin(), text.end(),
                             [](char c) { return IsRareInText(static_cast<uint8_t>(c)); });
    if (rare == text.end()) return;
    told_ = true;
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02Xh", static_cast<uint8_t>(*rare));
    problems.Add(name_, line,
                 "'" + Shown(text) + "' is not UTF-8, so the file reads as CP437, where byte " +
                     byte + " is '" + Shown(std::string_view(&*rare, 1)) +
                     "': is it in another character set? Save it as UTF-8 or CP437");
  }

 private:
  std::string name_;
  bool told_ = false;
};

// The words of a bad number's line: what the field should have been, and a hint (EXAMPLE, a
// number the field takes).
std::string BadNumberText(std::string_view line, std::string_view field,
                          std::string_view example = "24.50") {
  size_t start = line.find_first_not_of(" \t");
  std::string token(start == std::string_view::npos ? "" : line.substr(start));
  token = token.substr(0, token.find_first_of(" \t"));
  bool looksNumeric =
      !token.empty() && std::string_view("0123456789+-.$").find(token[0]) != std::string_view::npos;
  std::string quoted(line.substr(start == std::string_view::npos ? line.size() : start));
  if (quoted.size() > 40) quoted = quoted.substr(0, 37) + "...";
  std::string text = std::string(field) + ": '" + Shown(quoted) + "' is not a number";
  text += looksNumeric ? " (write it like " + std::string(example) +
                             ": digits and a point, no $, comma or %)."
                       : "; is a line missing above?";
  return text;
}

// Every record of Catalog.dat, as the browser reads them, with its numbers' sense.
void CheckCatalog(Problems& problems, Facts& facts) {
  const std::string name = "Catalog.dat";
  platform::DosFile catalog;
  if (!Reads(problems, name, [&] { catalog.CheckedOpen(name, platform::OpenMode::Read); })) {
    return;
  }
  catalog.TakeUtf8Text();
  CharsetWatch charset(name);
  int items = 0;
  for (;;) {
    bool atEnd = true;
    if (!Reads(problems, name, [&] { atEnd = catalog.AtEnd(); }) || atEnd) break;
    ++items;
    const std::string item = "item " + std::to_string(items);
    const int first = catalog.Line();
    // The six lines in the browser's order (ReadCatalogItem): a bad number names its field.
    CatalogItem read;
    std::string field;
    auto text = [&](std::string& value) {
      int line = catalog.Line();
      value = catalog.CheckedReadLine(255);
      charset.Look(problems, catalog, line, value);
    };
    auto number = [&](double& value, const std::string& what) {
      field = what;
      value = catalog.CheckedReadNumber();
    };
    try {
      text(read.ItemName);
      text(read.CatalogNumber);
      number(read.Price, item + "'s price");
      if (Config.ShippingMethod == ShipBy::Weight) {
        number(read.Weight, item + "'s shipping weight in pounds (method WEIGHT)");
      } else if (Config.ShippingMethod == ShipBy::PerItem) {
        number(read.PerItemCharge, item + "'s shipping charge (method PERITEM)");
      } else {
        (void)catalog.CheckedReadLine(255);
      }
      text(read.Description1);
      text(read.Description2);
    } catch (const platform::RunTimeError& error) {
      if (error.Number != BadNumber) {
        problems.Add(error, name);
      } else {
        std::string line = LineOf(name, error.Line);
        problems.Add(name, error.Line,
                     "line " + std::to_string(error.Line) + " is " + BadNumberText(line, field) +
                         " The door stops here with run-time error 106.");
      }
      // After a bad number the rest of its record is unread, so the records after it cannot
      // be told apart: the check stops there, as the door would.
      NoteUnconvertible(problems, name, catalog.Unconvertible());
      return;
    }
    bool blank = read.ItemName.empty() && read.CatalogNumber.empty() && read.Price == 0 &&
                 read.Description1.empty() && read.Description2.empty();
    if (blank) {
      problems.Add(name, first,
                   item +
                       " is empty: callers get a page with no name and \"Price: $ 0.00\"; "
                       "end the file right after the last item's sixth line");
    } else if (read.ItemName.empty()) {
      problems.Add(name, first, item + " has no name (line " + std::to_string(first) + ")");
    }
    if (read.Price < 0) problems.Add(name, catalog.NumberLine(), item + "'s price is below zero");
    if (Config.ShippingMethod == ShipBy::Weight && read.Weight < 0) {
      problems.Add(name, catalog.NumberLine(), "a weight below zero");
    }
    if (Config.ShippingMethod == ShipBy::PerItem && read.PerItemCharge < 0) {
      problems.Add(name, catalog.NumberLine(), "a shipping charge below zero");
    }
  }
  NoteUnconvertible(problems, name, catalog.Unconvertible());
  if (catalog.ReadAsUtf8()) facts.Utf8Files.push_back(name);
  facts.Items = items;
}

// Every number of a rate table (UPSn.DAT, RANGE.DAT); a bad one has had the rest of its line
// skipped, so the reading goes on with the next. The count of numbers read.
int CheckNumbers(Problems& problems, const std::string& name) {
  platform::DosFile table;
  if (!Reads(problems, name, [&] { table.CheckedOpen(name, platform::OpenMode::Read); })) return 0;
  int count = 0;
  for (;;) {
    bool atEnd = true;
    if (!Reads(problems, name, [&] { atEnd = table.AtEnd(); }) || atEnd) break;
    try {
      (void)table.CheckedReadNumber();
      ++count;
    } catch (const platform::RunTimeError& error) {
      if (error.Number != BadNumber) {
        problems.Add(error, name);
        break;
      }
      problems.Add(name, error.Line,
                   BadNumberText(LineOf(name, error.Line), "line " + std::to_string(error.Line)) +
                       " The door stops at it with run-time error 106.");
    }
  }
  return count;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether C is a capital A-Z, as a letter prefix (Canadian-style) begins.
bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

// Whether LINE of ZONES.DAT is a zone line the door can match: "PPP Z" or "LLL-HHH Z".
bool IsZoneLine(std::string_view line) {
  auto digits = [&](size_t at) {
    return IsDigit(line[at]) && IsDigit(line[at + 1]) && IsDigit(line[at + 2]);
  };
  if (line.size() == 5) return digits(0) && line[3] == ' ' && IsDigit(line[4]);
  if (line.size() == 9) {
    return digits(0) && line[3] == '-' && digits(4) && line[7] == ' ' && IsDigit(line[8]) &&
           line.substr(0, 3) <= line.substr(4, 3);
  }
  return false;
}

// The prefixes of MISSING (000-999) as "386-397, 400" runs.
std::string PrefixRuns(const std::vector<bool>& missing) {
  std::string text;
  char run[16];
  for (int at = 0; at < 1000;) {
    if (!missing[static_cast<size_t>(at)]) {
      ++at;
      continue;
    }
    int end = at;
    while (end + 1 < 1000 && missing[static_cast<size_t>(end + 1)]) ++end;
    if (end == at) {
      std::snprintf(run, sizeof run, "%03d", at);
    } else {
      std::snprintf(run, sizeof run, "%03d-%03d", at, end);
    }
    if (!text.empty()) text += ", ";
    text += run;
    at = end + 1;
  }
  return text;
}

// ZONES.DAT line by line, the rate table of every zone it names, and the zip prefixes it leaves
// out. A line that starts with a digit is meant as a zone line, and so is a line of a zone
// line's length that starts with a capital and ends in a digit (letter prefixes); any other is a
// comment the door passes over.
void CheckZones(Problems& problems, Facts& facts) {
  const std::string name = "ZONES.DAT";
  platform::DosFile zones;
  if (!Reads(problems, name, [&] { zones.CheckedOpen(name, platform::OpenMode::Read); })) return;
  // Characters without a CP437 form are not named here: a comment's are never shown, and a
  // zone line's separators may be any character.
  zones.TakeUtf8Text();
  std::set<std::string> tablesSeen;
  // Which of the prefixes 000-999 some line matches, as the door compares them (as text).
  std::vector<bool> matched(1000, false);
  bool anyDigitLine = false;
  bool anyMatchingLine = false;  // of the lengths the door matches (5 or 9), letters too
  for (int number = 1;; ++number) {
    bool atEnd = true;
    if (!Reads(problems, name, [&] { atEnd = zones.AtEnd(); }) || atEnd) break;
    std::string line;
    if (!Reads(problems, name, [&] { line = zones.CheckedReadLine(255); })) break;
    if (line.size() == 9 || line.size() == 5) {
      anyMatchingLine = true;
      std::string low = line.substr(0, 3);
      std::string high = line.size() == 9 ? line.substr(4, 3) : low;
      char prefix[4];
      for (int p = 0; p < 1000; ++p) {
        std::snprintf(prefix, sizeof prefix, "%03d", p);
        if (low <= prefix && prefix <= high) matched[static_cast<size_t>(p)] = true;
      }
    }
    if (line.empty()) continue;
    bool letters =
        IsUpperLetter(line[0]) && (line.size() == 5 || line.size() == 9) && IsDigit(line.back());
    if (!IsDigit(line[0]) && !letters) continue;
    if (!letters) {
      anyDigitLine = true;
      if (!IsZoneLine(line)) {
        problems.Add(name, number, "not a zone line: \"PPP Z\" or \"LLL-HHH Z\" (Z the zone)");
        continue;
      }
    }
    std::string table = RateTableName(static_cast<int16_t>(line.back() - '0'));
    if (!tablesSeen.insert(table).second) continue;
    if (!FileExists(table)) {
      problems.Add(name, number, "zone " + std::string(1, line.back()) + " has no " + table);
      continue;
    }
    (void)CheckNumbers(problems, table);
  }
  facts.ZoneTables = static_cast<int>(tablesSeen.size());
  if (!anyMatchingLine) {
    problems.Add(name, 0, "no zone lines: every caller gets \"Zone not found\"");
    return;
  }
  // A shop whose prefixes are all letters (Canadian-style) has no digits to leave out.
  if (!anyDigitLine) return;
  std::vector<bool> missing(1000, false);
  bool gap = false;
  for (int p = 0; p < 1000; ++p) {
    bool noAddress = std::any_of(std::begin(NoAddressPrefixes), std::end(NoAddressPrefixes),
                                 [p](auto range) { return range.first <= p && p <= range.second; });
    missing[static_cast<size_t>(p)] = !matched[static_cast<size_t>(p)] && !noAddress;
    gap = gap || missing[static_cast<size_t>(p)];
  }
  if (gap) {
    problems.Add(name, 0,
                 "no zone for the zip prefixes " + PrefixRuns(missing) +
                     ": callers there get \"Zone not found\" and cannot check out");
  }
}

// The display files where ShowFile looks for them, and what each one's text reads as.
void CheckDisplayFiles(Problems& problems, Facts& facts, const std::string& configName) {
  const std::string& dir = Config.TextPath;
  if (!dir.empty() && !platform::DirectoryEntryExists(UpperCase(dir))) {
    problems.Add(configName, 1,
                 "the text directory '" + dir +
                     "' does not exist: the menu, the instructions and COMPANY.DAT are looked "
                     "for there");
    return;
  }
  // The name a sysop knows the file by: the directory as written, with its own separator.
  auto shownName = [&](const char* file) {
    if (dir.empty()) return std::string(file);
    char separator =
        dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
    return dir + (dir.back() == '/' || dir.back() == '\\' ? "" : std::string(1, separator)) + file;
  };
  auto look = [&](const char* file, bool required) {
    std::string path = UpperCase(DisplayFilePath(file, dir));
    std::string shown = shownName(file);
    platform::DosFile text;
    if (!FileExists(path) || !text.TryOpenForReading(path)) {
      if (required) {
        problems.Add(shown, 0, "display file missing (the text directory is " + configName + ":1)");
      }
      return;
    }
    text.TakeUtf8Text();
    Reads(problems, shown, [&] {
      std::string line;
      while (!text.AtEnd()) text.CheckedReadLine(line, 255);
    });
    NoteUnconvertible(problems, shown, text.Unconvertible(), "shows it as ?");
    if (text.ReadAsUtf8()) facts.Utf8Files.push_back(shown);
  };
  for (const char* file : DisplayFiles) look(file, true);
  for (const char* file : OptionalDisplayFiles) look(file, false);
}

// The configuration's values that the door takes otherwise than a sysop may mean them.
void CheckConfigValues(Problems& problems, const std::string& configName) {
  if (Config.FirstMissingLine > 0) {
    problems.Add(configName, Config.FirstMissingLine,
                 MissingLinesWarning().substr(MissingLinesWarning().find(": ") + 2));
  }
  NoteUnconvertible(problems, configName, Config.Unconvertible, "reads it as ?");
  if (Config.FirstMissingLine > 0 && Config.FirstMissingLine <= 4) return;

  if (Config.StateLine.size() > 2) {
    problems.Add(configName, 4,
                 "the home state '" + Shown(Config.StateLine) +
                     "' is cut to its first two "
                     "characters, '" +
                     Shown(Config.HomeState) + "': write the state's code, like TX");
  }
  if (Config.FirstMissingLine > 0 && Config.FirstMissingLine <= 5) return;
  const std::string& switchWord = Config.ShippingLine;
  std::string lower;
  for (char c : switchWord) {
    if (c != ' ' && c != '\t') lower.push_back(LowerCaseChar(c));
  }
  if (!Config.ShippingOn && (lower == "yes" || lower == "y" || lower == "on" || lower == "true")) {
    problems.Add(configName, 5,
                 "'" + Shown(switchWord) +
                     "' switches shipping off, and the tax question with "
                     "it: only YES or yes switches shipping on");
  }
  if (Config.ShippingOn) {
    const std::string& method = Config.MethodLine;
    if (method != "WEIGHT" && method != "RANGE" && method != "PERITEM") {
      std::string upper = UpperCase(method);
      std::string hint = upper.find("WEIGHT") != std::string::npos  ? ", not by WEIGHT"
                         : upper.find("RANGE") != std::string::npos ? ", not by RANGE"
                                                                    : "";
      problems.Add(configName, 6,
                   "'" + Shown(method) + "' charges shipping per item (PERITEM)" + hint +
                       ": the door takes only WEIGHT, RANGE or PERITEM, in capitals");
    }
  }
  if (Config.FirstMissingLine > 0) return;
  const std::string& password = Config.SysopPassword;
  if (password.empty()) {
    problems.Add(configName, 8, "no sysop password: the orders are never offered");
    return;
  }
  std::string typed;
  for (char c : password) typed.push_back(static_cast<char>(UpperLetter(static_cast<uint8_t>(c))));
  if (typed != password) {
    problems.Add(configName, 8,
                 "the password has small letters, so it can never be typed: the review "
                 "upper-cases what the sysop types and compares it with line 8 as written; "
                 "write it in capitals");
  } else if (password.size() > PasswordLimit) {
    problems.Add(configName, 8,
                 "the password is longer than the 60 characters the review takes, so it can "
                 "never be typed");
  }
}

// The drop file through the door's own loader; what it took, for the summary.
void CheckDropFile(Problems& problems, Facts& facts, const std::string& configName) {
  // An empty line 2 is the root directory: the directory check makes it "\".
  const std::string dir = Config.DropPath.empty() ? "'/' (line 2 is empty: the root directory)"
                                                  : "'" + Config.DropPath + "'";
  try {
    LoadDropFile(CheckDirectory(Config.DropPath));
    facts.DropFileRead = true;
  } catch (const ExitReason& reason) {
    if (reason.Reason == DirectoryUnusable) {
      problems.Add(configName, 2, "the drop-file directory " + dir + " cannot be entered");
    } else if (reason.Reason == DropFileMissing) {
      problems.Add(configName, 2, "no DOOR.SYS or DOOR32.SYS in the drop-file directory " + dir);
    }
  } catch (const platform::RunTimeError& error) {
    problems.Add(error, "DOOR.SYS");
  }
}

// The summary's words for what the drop file gave.
std::string DropFileFacts() {
  std::string text = SessionInfo.CommType >= 0 ? "DOOR32.SYS" : "DOOR.SYS";
  if (!SessionInfo.DropFileForm.empty()) text += " (" + SessionInfo.DropFileForm + ")";
  text += ": ";
  if (TerminalState.LocalMode) {
    text += "a local call";
  } else if (SessionInfo.CommType == 2) {
    text += "a telnet call";
  } else {
    text += "a call on COM" + std::to_string(TerminalState.ComPort + 1);
  }
  text += " from " + (SessionInfo.UserName.empty() ? "no name" : Shown(SessionInfo.UserName));
  text += ", level " + std::to_string(SessionInfo.SecurityLevel);
  text += ", " + std::to_string(TerminalState.TimeLeft) + " minutes";
  return text;
}

// The one line that says what was read.
std::string Summary(const Facts& facts, int problems) {
  std::string text;
  if (!facts.ConfigRead) {
    text = "the configuration could not be read";
  } else {
    if (facts.Items >= 0)
      text = std::to_string(facts.Items) + (facts.Items == 1 ? " item" : " items");
    auto part = [&text](const std::string& words) {
      if (!text.empty()) text += ", ";
      text += words;
    };
    switch (Config.ShippingMethod) {
      case ShipBy::Weight:
        part(std::to_string(facts.ZoneTables) +
             (facts.ZoneTables == 1 ? " zone table" : " zone tables"));
        part("shipping by weight");
        break;
      case ShipBy::Range:
        part("shipping by range (" + std::to_string(facts.Ranges) +
             (facts.Ranges == 1 ? " range)" : " ranges)"));
        break;
      case ShipBy::PerItem:
        part("shipping per item");
        break;
      case ShipBy::None:
        part("no shipping or tax");
        break;
    }
    if (Config.ShippingOn) {
      char rate[32];
      std::snprintf(rate, sizeof rate, "%g%%", Config.TaxRate * 100);
      part(std::string("tax ") + rate + " in " + Shown(Config.HomeState));
    }
    if (!facts.Utf8Files.empty()) {
      std::string files;
      for (const std::string& file : facts.Utf8Files) files += (files.empty() ? "" : " ") + file;
      part("converted from UTF-8: " + files);
    }
    if (facts.DropFileRead) text += "; " + DropFileFacts();
  }
  if (problems == 0) return text + ": ready";
  return text + ": " + std::to_string(problems) +
         (problems == 1 ? " problem above" : " problems above");
}

constexpr const char* Usage =
    "usage: cordavel check [CONFIG]\n"
    "Reads the shop's configuration (CONFIG, or standard input), catalogue, shipping tables,\n"
    "display files, drop file and ORDERS.TXT the way the door will, changes nothing, and prints\n"
    "one line per problem (FILE:LINE: what) and a last line saying what was read.\n"
    "Exit status: 0 ready, 1 problems found, 64 usage.\n";

}  // namespace

int RunShopCheck(const std::vector<std::string_view>& args, std::FILE* out, std::FILE* err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(Usage, out);
    return ShopSound;
  }
  if (args.size() > 1 || (!args.empty() && args[0].starts_with("--"))) {
    std::fputs(Usage, err);
    return CheckUsageError;
  }
  std::string configPath = args.empty() ? "" : std::string(args[0]);
  std::string configName = configPath.empty() ? "standard input" : configPath;
  Problems problems(out);
  Facts facts;

  try {
    ReadConfigFile(configPath);
    facts.ConfigRead = true;
  } catch (const platform::RunTimeError& error) {
    // The configuration is named as the sysop gave it, standard input as such.
    if (error.Number != BadNumber || error.Line == 0) {
      problems.Add(configName, error.Line, DescribeError(error.Number));
    } else {
      // The tax rate is the first number (line 3), the sysop level the second (line 7); the
      // reader skips empty lines to reach it.
      bool tax = error.Line <= 6;
      int nominal = tax ? 3 : 7;
      std::string field = tax ? "the tax rate" : "the sysop level";
      std::string where = "line " + std::to_string(error.Line) + " is " + field;
      if (error.Line != nominal) {
        where = "line " + std::to_string(nominal) + " is empty, so line " +
                std::to_string(error.Line) + " is read as " + field;
      }
      std::string line = configPath.empty() ? "" : LineOf(configPath, error.Line);
      problems.Add(configName, error.Line,
                   BadNumberText(line, where, tax ? "0.0825 for 8.25 %" : "100") +
                       " The door stops here with run-time error 106.");
    }
  }
  if (!facts.ConfigRead) {
    std::fprintf(out, "%s\n", Summary(facts, problems.Count()).c_str());
    return ShopHasProblems;
  }
  CheckConfigValues(problems, configName);
  if (Config.ReadAsUtf8) facts.Utf8Files.push_back(configName);
  CheckDropFile(problems, facts, configName);
  CheckCatalog(problems, facts);
  if (Config.ShippingMethod == ShipBy::Weight) CheckZones(problems, facts);
  if (Config.ShippingMethod == ShipBy::Range)
    facts.Ranges = CheckNumbers(problems, "RANGE.DAT") / 3;
  CheckDisplayFiles(problems, facts, configName);
  bool writable = platform::DirectoryWritable(".");
  if (!writable) {
    problems.Add(".", 0, "the working directory cannot be written (WORK.DAT, ORDERS.TXT)");
  }
  // A missing orders file in a directory that cannot be written is the line above.
  std::string ordersProblem = OrdersFileProblem(OrdersFileName);
  if (!ordersProblem.empty() && (writable || FileExists(OrdersFileName))) {
    problems.Add(OrdersFileName, 0, ordersProblem);
  }
  std::fprintf(out, "%s\n", Summary(facts, problems.Count()).c_str());
  return problems.Count() == 0 ? ShopSound : ShopHasProblems;
}

}  // namespace cordavel
